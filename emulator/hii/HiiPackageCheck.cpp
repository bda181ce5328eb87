// The checks that a package list passes before the HII Database takes it.
#include "emulator/hii/HiiPackageCheck.h"

#include <cstdio>
#include <cstring>
#include "emulator/support/Hex.h"

namespace emu {
namespace {

// Walks a package list laid out in memory and refuses it at the first rule it breaks, with a text
// saying where and why. CheckPackageList bounds the list, then steps from package to package by
// their lengths; CheckPackage reads each header, picks a rule by type and runs that rule's content
// check. Lengths are tested before the bytes they cover are read, so the order of the tests
// matters.
constexpr UINTN kListHeaderSize = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
constexpr UINTN kPackageHeaderSize = sizeof(EFI_HII_PACKAGE_HEADER);
constexpr UINTN kEndPackageSize = kPackageHeaderSize;
constexpr UINTN kStringHeaderFixed = OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, Language);

using ContentCheck = bool (*)(const UINT8 *Package, UINT32 Length, std::string *Fault);

// Fills the Content slot for types whose body is not looked at, so CheckPackage can call it
// without testing for null.
bool AnyContent(const UINT8 *, UINT32, std::string *) { return true; }

// Copied rather than cast, because package lengths need not be multiples of 4 and a field can
// therefore be unaligned.
UINT32 ReadU32(const UINT8 *At) {
  UINT32 Value;
  std::memcpy(&Value, At, sizeof(Value));
  return Value;
}

// A string package: fixed header fields, then a NUL-terminated ASCII
// language that ends within HdrSize; the string blocks start at
// StringInfoOffset, not before the header's end.
bool StringContent(const UINT8 *Package, UINT32 Length, std::string *Fault) {
  UINT32 HdrSize = ReadU32(Package + OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, HdrSize));
  UINT32 InfoOffset = ReadU32(Package + OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, StringInfoOffset));
  // The language needs at least its NUL, so the least HdrSize is 47, one past the 46 fixed bytes;
  // "en-US" makes it 46 + 6 = 52. This test also keeps the subtraction below from wrapping.
  if (HdrSize <= kStringHeaderFixed || HdrSize > Length) {
    *Fault = "string package HdrSize " + std::to_string(HdrSize) + " is outside " +
             std::to_string(kStringHeaderFixed + 1) + ".." + std::to_string(Length);
    return false;
  }
  if (std::memchr(Package + kStringHeaderFixed, 0, HdrSize - kStringHeaderFixed) == nullptr) {
    *Fault = "string package language has no terminator within HdrSize";
    return false;
  }
  if (InfoOffset < HdrSize || InfoOffset > Length) {
    *Fault = "string package StringInfoOffset " + std::to_string(InfoOffset) + " is outside " +
             std::to_string(HdrSize) + ".." + std::to_string(Length);
    return false;
  }
  return true;
}

struct PackageRule {
  UINT8 Type;
  UINT32 MinimumLength;
  ContentCheck Content;
};

// The package types a list may hold, with the least length each needs.
constexpr PackageRule kPackageRules[] = {
    {EFI_HII_PACKAGE_TYPE_GUID, kPackageHeaderSize + sizeof(EFI_GUID), AnyContent},
    {EFI_HII_PACKAGE_FORMS, kPackageHeaderSize, AnyContent},
    {EFI_HII_PACKAGE_STRINGS, kStringHeaderFixed + 1, StringContent},
    {EFI_HII_PACKAGE_FONTS, kPackageHeaderSize, AnyContent},
    {EFI_HII_PACKAGE_IMAGES, kPackageHeaderSize, AnyContent},
    {EFI_HII_PACKAGE_SIMPLE_FONTS, kPackageHeaderSize, AnyContent},
    {EFI_HII_PACKAGE_DEVICE_PATH, kPackageHeaderSize, AnyContent},
    {EFI_HII_PACKAGE_KEYBOARD_LAYOUT, kPackageHeaderSize, AnyContent},
    {EFI_HII_PACKAGE_ANIMATIONS, kPackageHeaderSize, AnyContent},
    {EFI_HII_PACKAGE_END, kEndPackageSize, AnyContent},
};

constexpr PackageRule kSystemPackageRule = {0, kPackageHeaderSize, AnyContent};

const PackageRule *RuleFor(UINT8 Type) {
  if (Type >= EFI_HII_PACKAGE_TYPE_SYSTEM_BEGIN) {
    return &kSystemPackageRule;
  }
  for (const PackageRule &Rule : kPackageRules) {
    if (Rule.Type == Type) {
      return &Rule;
    }
  }
  return nullptr;
}

std::string Hex(UINT64 Value) { return HexNumber(Value); }

EFI_STATUS Refuse(std::string *Fault, std::string Text) {
  if (Fault != nullptr) {
    *Fault = std::move(Text);
  }
  return EFI_INVALID_PARAMETER;
}

}  // namespace

PackageView ReadPackageHeader(const UINT8 *At) {
  // Type is the top byte of the little-endian word and Length the low 24 bits: bytes 04 00 00 DF
  // give 0xDF000004, so type 0xDF and length 4.
  UINT32 Word = ReadU32(At);
  return {static_cast<UINT8>(Word >> 24), Word & 0x00FFFFFFu};
}

EFI_STATUS CheckPackage(const UINT8 *Package, UINTN Room, std::string *Fault) {
  if (Room < kPackageHeaderSize) {
    return Refuse(Fault, "header runs past the end of the list");
  }
  PackageView Header = ReadPackageHeader(Package);
  const PackageRule *Rule = RuleFor(Header.Type);
  if (Rule == nullptr) {
    return Refuse(Fault, "type " + Hex(Header.Type) + " is not a package type");
  }
  // This has to precede the content check: StringContent reads its two offsets without testing
  // that the package reaches them.
  if (Header.Length < Rule->MinimumLength) {
    return Refuse(Fault, "length " + std::to_string(Header.Length) + " is below " +
                             std::to_string(Rule->MinimumLength));
  }
  if (Header.Length > Room) {
    return Refuse(Fault, "length " + std::to_string(Header.Length) + " runs past the end of the list");
  }
  // Content checks write their fault without a null test, so they get a local string and Refuse
  // decides whether the caller wants it.
  std::string Detail;
  if (!Rule->Content(Package, Header.Length, &Detail)) {
    return Refuse(Fault, Detail);
  }
  return EFI_SUCCESS;
}

EFI_STATUS CheckPackageList(const UINT8 *List, UINTN Size, std::string *Fault) {
  if (List == nullptr || Size < kListHeaderSize) {
    return Refuse(Fault, "no package list header");
  }
  UINT32 ListLength = ReadU32(List + OFFSET_OF(EFI_HII_PACKAGE_LIST_HEADER, PackageLength));
  if (ListLength < kListHeaderSize + kEndPackageSize || ListLength > Size) {
    return Refuse(Fault, "package list length " + std::to_string(ListLength) + " is outside " +
                             std::to_string(kListHeaderSize + kEndPackageSize) + ".." + std::to_string(Size));
  }
  // Each accepted package is at least 4 bytes long and stays within the list, so the walk always
  // advances and ListLength - Offset cannot wrap.
  UINTN Offset = kListHeaderSize;
  for (UINTN Number = 1; Offset < ListLength; Number++) {
    std::string Detail;
    std::string Where = "package " + std::to_string(Number) + " at offset " + Hex(Offset) + ": ";
    if (CheckPackage(List + Offset, ListLength - Offset, &Detail) != EFI_SUCCESS) {
      return Refuse(Fault, Where + Detail);
    }
    PackageView Header = ReadPackageHeader(List + Offset);
    Offset += Header.Length;
    // Offset is already past the end package here. In the smallest list it has gone from 20 to 24,
    // which must equal ListLength; bytes after the end package fail the test.
    if (Header.Type == EFI_HII_PACKAGE_END) {
      if (Header.Length != kEndPackageSize || Offset != ListLength) {
        return Refuse(Fault, Where + "end package of length " + std::to_string(Header.Length) +
                                 " is not the last 4 bytes of the list");
      }
      return EFI_SUCCESS;
    }
  }
  // Reached when the packages fill the list exactly and none of them was an end package.
  return Refuse(Fault, "the list has no end package");
}

}  // namespace emu
