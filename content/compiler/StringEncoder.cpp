/*
 * Writes the header, then goes through the strings in id order, filling each gap in the ids before
 * the text that follows it, and closes with END. The length is known only then, so the first word
 * is patched last.
 */
#include "content/compiler/StringEncoder.h"

#include "platform/HiiPackage.h"

namespace setupcc {

namespace {

constexpr size_t kHeaderFixedBytes = OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, Language);
constexpr uint32_t kMaxSkip = 0xFFFF;

void Skip(ByteWriter &out, uint32_t count) {
  while (count > 0) {
    uint32_t step = count > kMaxSkip ? kMaxSkip : count;
    EFI_HII_SIBT_SKIP2_BLOCK block{};
    block.Header.BlockType = EFI_HII_SIBT_SKIP2;
    block.SkipCount = static_cast<UINT16>(step);
    out.Put(block);
    count -= step;
  }
}

void Ucs2String(ByteWriter &out, const std::u16string &text) {
  out.U8(EFI_HII_SIBT_STRING_UCS2);
  for (char16_t unit : text) out.U16(unit);
  out.U16(0);
}

}  // namespace

Bytes EncodeStringPackage(const StringPackage &package) {
  ByteWriter out;
  size_t headerSize = kHeaderFixedBytes + package.language.size() + 1;
  out.U32(0);  // package header, patched below
  out.U32(headerSize);
  out.U32(headerSize);
  for (int i = 0; i < 16; ++i) out.U16(0);  // LanguageWindow
  out.U16(package.languageName);
  out.Append(ByteView(reinterpret_cast<const uint8_t *>(package.language.data()), package.language.size()));
  out.U8(0);

  uint32_t next = 1;
  for (const auto &[id, text] : package.strings) {
    // With ids 1 and 5, next is 2 at the second string and 3 ids are skipped; adjoining ids give 0
    // and no block. Ids must start at 1.
    Skip(out, id - next);
    Ucs2String(out, text);
    next = uint32_t{id} + 1;
  }
  out.U8(EFI_HII_SIBT_END);
  uint32_t length = static_cast<uint32_t>(out.size());
  // The length fills the low 24 bits, the package type the top byte.
  out.PatchU32(0, (length & 0xFFFFFF) | (uint32_t{EFI_HII_PACKAGE_STRINGS} << 24));
  return out.bytes();
}

}  // namespace setupcc
