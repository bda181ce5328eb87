// Edits of string packages, block by block.
#include "emulator/hii/HiiStringBlocks.h"

#include <algorithm>
#include <cstring>

namespace emu {
namespace {

// The header's bytes ahead of Language, whose length varies: a whole header is this plus the
// language text and its NUL.
constexpr size_t kFixedHeader = OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, Language);

// Writes the low Size bytes of Value, lowest first, whatever the host's byte order: 0x1234 with
// Size 2 gives 34 12.
void AppendLe(std::vector<UINT8> &Out, UINT64 Value, size_t Size) {
  for (size_t Index = 0; Index < Size; Index++) {
    Out.push_back(static_cast<UINT8>(Value >> (8 * Index)));
  }
}

void AppendBytes(std::vector<UINT8> &Out, std::span<const UINT8> Package, size_t From, size_t To) {
  Out.insert(Out.end(), Package.begin() + static_cast<std::ptrdiff_t>(From),
             Package.begin() + static_cast<std::ptrdiff_t>(To));
}

void AppendUcs2Block(std::vector<UINT8> &Out, std::u16string_view Text, std::optional<UINT8> Font) {
  Out.push_back(Font ? EFI_HII_SIBT_STRING_UCS2_FONT : EFI_HII_SIBT_STRING_UCS2);
  if (Font) {
    Out.push_back(*Font);
  }
  for (char16_t Unit : Text) {
    AppendLe(Out, Unit, 2);
  }
  AppendLe(Out, 0, 2);
}

// Strings [First, Last) of a STRINGS_* block, as a block of the same kind.
void AppendStringsPart(std::vector<UINT8> &Out, std::span<const UINT8> Package, const StringBlock &Block,
                       size_t First, size_t Last) {
  // A split at the first or last string leaves one side empty; writing nothing avoids a block that
  // counts zero strings.
  if (First == Last) {
    return;
  }
  // Prefix spans what precedes the first text: the type, a font byte in the font kinds, and the
  // two-byte count. All but the count is copied, so the kind and font carry over and only the
  // count changes.
  size_t Prefix = setupcc::StringTextOffset(Package, Block, 0) - Block.Offset;
  AppendBytes(Out, Package, Block.Offset, Block.Offset + Prefix - 2);
  AppendLe(Out, Last - First, 2);
  AppendBytes(Out, Package, setupcc::StringTextOffset(Package, Block, First),
              setupcc::StringTextOffset(Package, Block, Last));
}

// Zero ids write nothing, 255 fit one SKIP1 and 300 take one SKIP2.
void AppendSkips(std::vector<UINT8> &Out, size_t Count) {
  while (Count > 0) {
    size_t Step = std::min<size_t>(Count, 0xFFFF);
    Out.push_back(Step <= 0xFF ? EFI_HII_SIBT_SKIP1 : EFI_HII_SIBT_SKIP2);
    AppendLe(Out, Step, Step <= 0xFF ? 1 : 2);
    Count -= Step;
  }
}

// Writes the final size into the three length bytes and leaves the type byte after them alone, so
// it must run after the last append. A size of 0x012345 is stored as 45 23 01.
std::optional<std::vector<UINT8>> Sealed(std::vector<UINT8> Package) {
  if (Package.size() > kMaxStringPackageLength) {
    return std::nullopt;
  }
  for (size_t Index = 0; Index < 3; Index++) {
    Package[Index] = static_cast<UINT8>(Package.size() >> (8 * Index));
  }
  return Package;
}

}  // namespace

std::vector<UINT8> StringReplacement(std::span<const UINT8> Package, const StringBlock &Block, EFI_STRING_ID Id,
                                     std::u16string_view Text) {
  std::vector<UINT8> Out;
  std::optional<UINT8> Font;
  if (setupcc::IsFontBlock(Block.Type)) {
    Font = Package[Block.Offset + 1];
  }
  bool Multi = setupcc::IsStringsBlock(Block.Type);
  // Id must lie within Block, or these unsigned counts wrap. With FirstId 5, IdCount 4 and Id 7,
  // Before is 2 and After 1; with the new string that is still four ids, so the ids of later
  // blocks, which follow from position, do not shift.
  size_t Before = Id - Block.FirstId;
  size_t After = Block.IdCount - Before - 1;
  if (!Block.Defines) {
    AppendSkips(Out, Before);
  } else if (Multi) {
    AppendStringsPart(Out, Package, Block, 0, Before);
  }
  AppendUcs2Block(Out, Text, Font);
  if (!Block.Defines) {
    AppendSkips(Out, After);
  } else if (Multi) {
    AppendStringsPart(Out, Package, Block, Before + 1, Block.IdCount);
  }
  return Out;
}

std::optional<std::vector<UINT8>> WithString(std::span<const UINT8> Package, const StringPackageView &View,
                                             EFI_STRING_ID Id, std::u16string_view Text) {
  // An id outside the blocks gives none, as an oversized result does; the caller cannot tell the
  // two apart.
  const StringBlock *Block = FindStringBlock(View, Id);
  if (Block == nullptr) {
    return std::nullopt;
  }
  std::vector<UINT8> Out;
  AppendBytes(Out, Package, 0, Block->Offset);
  std::vector<UINT8> Replacement = StringReplacement(Package, *Block, Id, Text);
  Out.insert(Out.end(), Replacement.begin(), Replacement.end());
  AppendBytes(Out, Package, Block->Offset + Block->Size, Package.size());
  return Sealed(std::move(Out));
}

std::optional<std::vector<UINT8>> WithAddedId(std::span<const UINT8> Package, const StringPackageView &View,
                                              EFI_STRING_ID Id, const std::u16string *Text) {
  // Also keeps the subtraction below from wrapping. With LastId 4 and Id 7, two skips cover 5 and
  // 6, and 7 follows.
  if (Id <= View.LastId()) {
    return std::nullopt;
  }
  std::vector<UINT8> Out;
  AppendBytes(Out, Package, 0, View.EndOffset);
  AppendSkips(Out, Id - 1 - View.LastId());
  if (Text != nullptr) {
    AppendUcs2Block(Out, *Text, std::nullopt);
  } else {
    AppendSkips(Out, 1);
  }
  if (View.Ended) {
    // Copies the END block and whatever trails it.
    AppendBytes(Out, Package, View.EndOffset, Package.size());
  } else {
    Out.push_back(EFI_HII_SIBT_END);
  }
  return Sealed(std::move(Out));
}

std::vector<UINT8> EmptyStringPackage(const std::string &Language, EFI_STRING_ID LanguageName) {
  std::vector<UINT8> Out(kFixedHeader, 0);
  UINT32 HeaderSize = static_cast<UINT32>(kFixedHeader + Language.size() + 1);
  Out[3] = EFI_HII_PACKAGE_STRINGS;
  std::memcpy(&Out[OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, HdrSize)], &HeaderSize, 4);
  // The blocks start right after the header, so both fields hold the same value: for "en-US",
  // kFixedHeader + 6.
  std::memcpy(&Out[OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, StringInfoOffset)], &HeaderSize, 4);
  std::memcpy(&Out[OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, LanguageName)], &LanguageName, 2);
  Out.insert(Out.end(), Language.begin(), Language.end());
  Out.push_back(0);
  Out.push_back(EFI_HII_SIBT_END);
  return *Sealed(std::move(Out));
}

}  // namespace emu
