// String packages and package lists built block by block, for the tests
// of the HII String protocol and of what writes through it.
#pragma once

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/HiiPackage.h"

namespace emu_test {

// Assembles HII string packages as raw bytes: the builder lays down a header, chained calls append
// blocks, and Bytes gives a copy with the length set. PackageListBytes then joins finished
// packages behind a GUID, and AsPackageList views the result as the type the protocol takes.
// Blocks land in call order, and End has to be called last, since Bytes adds no end block.
typedef std::vector<UINT8> BYTES;

class StringPackageBuilder {
 public:
  // The header for Language (which may carry secondary languages after a
  // ';'), naming LanguageName as the language's name string.
  explicit StringPackageBuilder(const std::string &Language, EFI_STRING_ID LanguageName = 1) {
    // 46 bytes come before the language text and a NUL follows it, so "en-US" gives 46 + 5 + 1 =
    // 52. The same figure serves as the header size and as the offset of the first string block.
    UINT32 HeaderSize = UINT32(46 + Language.size() + 1);
    Bytes_.assign(HeaderSize, 0);
    Bytes_[3] = EFI_HII_PACKAGE_STRINGS;
    std::memcpy(&Bytes_[4], &HeaderSize, 4);
    std::memcpy(&Bytes_[8], &HeaderSize, 4);
    std::memcpy(&Bytes_[44], &LanguageName, 2);
    std::memcpy(&Bytes_[46], Language.c_str(), Language.size() + 1);
  }

  StringPackageBuilder &Ucs2(std::u16string_view Text) { return Type(EFI_HII_SIBT_STRING_UCS2).Wide(Text); }
  StringPackageBuilder &Ucs2Font(UINT8 Font, std::u16string_view Text) {
    return Type(EFI_HII_SIBT_STRING_UCS2_FONT).Byte(Font).Wide(Text);
  }
  StringPackageBuilder &Ucs2Many(std::initializer_list<std::u16string_view> Texts) {
    Type(EFI_HII_SIBT_STRINGS_UCS2).Word(UINT16(Texts.size()));
    for (std::u16string_view Text : Texts) {
      Wide(Text);
    }
    return *this;
  }
  StringPackageBuilder &Scsu(const std::string &Text) { return Type(EFI_HII_SIBT_STRING_SCSU).Narrow(Text); }
  StringPackageBuilder &ScsuManyFont(UINT8 Font, std::initializer_list<std::string> Texts) {
    Type(EFI_HII_SIBT_STRINGS_SCSU_FONT).Byte(Font).Word(UINT16(Texts.size()));
    for (const std::string &Text : Texts) {
      Narrow(Text);
    }
    return *this;
  }
  StringPackageBuilder &Duplicate(EFI_STRING_ID Of) { return Type(EFI_HII_SIBT_DUPLICATE).Word(Of); }
  StringPackageBuilder &Skip1(UINT8 Count) { return Type(EFI_HII_SIBT_SKIP1).Byte(Count); }
  StringPackageBuilder &Skip2(UINT16 Count) { return Type(EFI_HII_SIBT_SKIP2).Word(Count); }
  // An EXT2 block (a font description, say) of Payload bytes.
  StringPackageBuilder &Ext2(UINT8 Kind, const BYTES &Payload) {
    // The length counts the block's own type, kind and two length bytes too: a payload of 3 bytes
    // gives 7.
    Type(EFI_HII_SIBT_EXT2).Byte(Kind).Word(UINT16(4 + Payload.size()));
    Bytes_.insert(Bytes_.end(), Payload.begin(), Payload.end());
    return *this;
  }
  StringPackageBuilder &End() { return Type(EFI_HII_SIBT_END); }

  // The package, its length filled in.
  BYTES Bytes() const {
    // Works on a copy, so the builder can go on growing. The length has three bytes, because byte
    // 3 holds the package type.
    BYTES Out = Bytes_;
    UINT32 Length = UINT32(Out.size());
    Out[0] = UINT8(Length);
    Out[1] = UINT8(Length >> 8);
    Out[2] = UINT8(Length >> 16);
    return Out;
  }

 private:
  StringPackageBuilder &Type(UINT8 Block) { return Byte(Block); }
  StringPackageBuilder &Byte(UINT8 Value) {
    Bytes_.push_back(Value);
    return *this;
  }
  StringPackageBuilder &Word(UINT16 Value) { return Byte(UINT8(Value)).Byte(UINT8(Value >> 8)); }
  StringPackageBuilder &Wide(std::u16string_view Text) {
    for (char16_t Unit : Text) {
      Word(Unit);
    }
    return Word(0);
  }
  StringPackageBuilder &Narrow(const std::string &Text) {
    Bytes_.insert(Bytes_.end(), Text.begin(), Text.end());
    return Byte(0);
  }

  BYTES Bytes_;
};

// A package list of Packages and the end package.
inline BYTES PackageListBytes(const EFI_GUID &Guid, std::initializer_list<BYTES> Packages) {
  BYTES Out(20);
  std::memcpy(Out.data(), &Guid, 16);
  for (const BYTES &Package : Packages) {
    Out.insert(Out.end(), Package.begin(), Package.end());
  }
  Out.insert(Out.end(), {4, 0, 0, EFI_HII_PACKAGE_END});
  // Taken after the end package is in, so that it is counted: with no packages the list is 20 + 4
  // = 24 bytes.
  UINT32 Length = UINT32(Out.size());
  std::memcpy(&Out[16], &Length, 4);
  return Out;
}

// A view, not a copy: the pointer holds while Bytes lives and is not resized.
inline const EFI_HII_PACKAGE_LIST_HEADER *AsPackageList(const BYTES &Bytes) {
  return reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(Bytes.data());
}

}  // namespace emu_test
