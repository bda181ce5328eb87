#include "content/compiler/StringDecoder.h"

#include "content/compiler/PackageBlock.h"
#include "platform/HiiPackage.h"

namespace setupcc {

namespace {

struct Failure {
  size_t offset;
  std::string message;
};

constexpr size_t kHeaderFixedBytes = OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, Language);

[[noreturn]] void Fail(size_t offset, const std::string &message) { throw Failure{offset, message}; }

class StringPackageReader {
 public:
  explicit StringPackageReader(ByteView bytes) : bytes_(bytes) {}

  DecodedStringPackage Run() {
    Header();
    Blocks();
    return result_;
  }

 private:
  uint64_t At(size_t offset, size_t width) const {
    if (offset + width > bytes_.size()) Fail(offset, "package ends inside a field");
    return ReadUnsigned(bytes_, offset, width);
  }

  void Header() {
    if (bytes_.size() < kHeaderFixedBytes + 1 || PackageLength(bytes_) != bytes_.size()) {
      Fail(0, "package length does not match its bytes");
    }
    if (PackageType(bytes_) != EFI_HII_PACKAGE_STRINGS) Fail(3, "package is no string package");
    result_.headerSize = static_cast<uint32_t>(At(OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, HdrSize), 4));
    result_.stringInfoOffset = static_cast<uint32_t>(At(OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, StringInfoOffset), 4));
    for (size_t i = 0; i < 16; ++i) {
      result_.languageWindow[i] = static_cast<uint16_t>(At(OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, LanguageWindow) + 2 * i, 2));
    }
    result_.package.languageName =
        static_cast<uint16_t>(At(OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, LanguageName), 2));
    if (result_.headerSize <= kHeaderFixedBytes || result_.headerSize > bytes_.size()) {
      Fail(4, "header size " + std::to_string(result_.headerSize) + " does not fit the package");
    }
    if (result_.stringInfoOffset < result_.headerSize || result_.stringInfoOffset >= bytes_.size()) {
      Fail(8, "string information offset lies outside the package's blocks");
    }
    size_t end = kHeaderFixedBytes;
    while (end < result_.headerSize && bytes_[end] != 0) ++end;
    if (end == result_.headerSize) Fail(kHeaderFixedBytes, "language code is not NUL-terminated in the header");
    result_.package.language.assign(bytes_.begin() + kHeaderFixedBytes, bytes_.begin() + static_cast<long>(end));
  }

  void Blocks() {
    size_t offset = result_.stringInfoOffset;
    uint32_t id = 1;
    while (true) {
      uint8_t type = static_cast<uint8_t>(At(offset, 1));
      result_.blockTypes.push_back(type);
      switch (type) {
        case EFI_HII_SIBT_END:
          if (offset + 1 != bytes_.size()) Fail(offset, "bytes follow the END block");
          return;
        case EFI_HII_SIBT_STRING_UCS2:
          offset = Ucs2(offset + 1, id++);
          break;
        case EFI_HII_SIBT_SKIP2:
          id += static_cast<uint32_t>(At(offset + 1, 2));
          offset += sizeof(EFI_HII_SIBT_SKIP2_BLOCK);
          break;
        case EFI_HII_SIBT_SKIP1:
          id += static_cast<uint32_t>(At(offset + 1, 1));
          offset += sizeof(EFI_HII_SIBT_SKIP1_BLOCK);
          break;
        default:
          Fail(offset, "unsupported string block type " + std::to_string(type));
      }
      if (id > 0x10000) Fail(offset, "string ids run past 65535");
    }
  }

  size_t Ucs2(size_t offset, uint32_t id) {
    std::u16string text;
    while (true) {
      char16_t unit = static_cast<char16_t>(At(offset, 2));
      offset += 2;
      if (unit == 0) break;
      text.push_back(unit);
    }
    result_.package.strings[static_cast<uint16_t>(id)] = std::move(text);
    return offset;
  }

  ByteView bytes_;
  DecodedStringPackage result_;
};

}  // namespace

StringDecodeResult DecodeStringPackage(ByteView package) {
  StringDecodeResult result;
  try {
    result.decoded = StringPackageReader(package).Run();
  } catch (const Failure &failure) {
    result.error = failure.message;
    result.errorOffset = failure.offset;
  }
  return result;
}

}  // namespace setupcc
