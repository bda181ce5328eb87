// The emulated platform's HII String protocol, over the string packages of
// an emu::HiiDatabase. The machine installs it at power-on, before the
// driver starts.
//
//   HiiString Strings(Database);
//   EFI_HII_STRING_PROTOCOL *Protocol = Strings.Protocol();  // install this
//   Strings.Languages(Handle);               // {"en-US", "fr-FR", ...}
//   Strings.Read(Handle, Id, "fr-FR");       // the text, or none
//
// A package list's languages are those of its string packages, in list
// order, each once; a package's language is the first of its header's
// ';'-separated list, the others its secondary languages. Languages are
// compared without regard to case. Blocks: HiiStringBlocks.h.
//
// Members (statuses beyond the null-argument checks, which give
// EFI_INVALID_PARAMETER, as does a string id 0):
//   GetLanguages   the ';'-separated list, NUL-terminated; a buffer too
//                  small for it: EFI_BUFFER_TOO_SMALL with the size needed.
//                  An unknown package list: EFI_NOT_FOUND.
//   GetSecondaryLanguages
//                  the secondary languages of the package of
//                  PrimaryLanguage (possibly ""); no such package:
//                  EFI_INVALID_LANGUAGE.
//   GetString      the string in Language, sized in bytes with its
//                  terminator (EFI_BUFFER_TOO_SMALL with the size). The id
//                  defined in no package of the list, or an unknown list:
//                  EFI_NOT_FOUND; defined in another language but not in
//                  this one (no package of the language, or the id skipped
//                  there): EFI_INVALID_LANGUAGE. A string this platform
//                  cannot decode (SCSU with tags): EFI_UNSUPPORTED.
//                  *StringFontInfo, when asked for, is null: no fonts.
//   NewString      the next id after the highest one of every package of
//                  the list; the string goes to the package of Language
//                  (created, with LanguageName as its name string, when
//                  the list has none), and the id is reserved in all the
//                  others: skipped there (GetString: EFI_INVALID_LANGUAGE)
//                  until SetString gives it that language's text.
//   SetString      replaces the id's string in the package of Language,
//                  growing it in place; every other string stays. No
//                  package of the language, or the id neither defined nor
//                  reserved there (a skipped id of the package as it was
//                  registered): EFI_NOT_FOUND.
// An edit that would make a package longer than 24 bits allow gives
// EFI_OUT_OF_RESOURCES and changes nothing. Font information passed in is
// ignored.
//
// Each package is read once for as long as it stays as it is (the
// database's package serial): the protocol keeps the blocks it found, by
// serial, finds an id's block by halves, and SetString edits the package
// in place and its blocks with it, so that a string is written without
// reading the package again.
#pragma once

#include <map>
#include <memory>
#include <unordered_map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "emulator/hii/HiiDatabase.h"
#include "emulator/hii/HiiStringBlocks.h"
#include "platform/HiiString.h"

namespace emu {

class HiiString {
 public:
  explicit HiiString(HiiDatabase &Database);
  ~HiiString();
  HiiString(const HiiString &) = delete;
  HiiString &operator=(const HiiString &) = delete;

  EFI_HII_STRING_PROTOCOL *Protocol();
  static HiiString *FromProtocol(const EFI_HII_STRING_PROTOCOL *This);

  EFI_STATUS NewString(EFI_HII_HANDLE PackageList, EFI_STRING_ID *StringId, const CHAR8 *Language,
                       const CHAR16 *LanguageName, const CHAR16 *String);
  EFI_STATUS GetString(const CHAR8 *Language, EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId, CHAR16 *String,
                       UINTN *StringSize, EFI_FONT_INFO **StringFontInfo) const;
  EFI_STATUS SetString(EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId, const CHAR8 *Language, const CHAR16 *String);
  EFI_STATUS GetLanguages(EFI_HII_HANDLE PackageList, CHAR8 *Languages, UINTN *LanguagesSize) const;
  EFI_STATUS GetSecondaryLanguages(EFI_HII_HANDLE PackageList, const CHAR8 *PrimaryLanguage, CHAR8 *SecondaryLanguages,
                                   UINTN *SecondaryLanguagesSize) const;

  // For the emulator and the tests: the list's languages, and the text of
  // an id in one language (none when GetString would fail).
  std::vector<std::string> Languages(EFI_HII_HANDLE PackageList) const;
  std::optional<std::u16string> Read(EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId,
                                     const std::string &Language) const;

 private:
  struct ProtocolRecord;

  // What the reader found in one package.
  struct PackageIndex {
    StringPackageView View;   // the header, and the blocks before any fault
    bool HeaderRead = false;  // the header is sound
    bool Complete = false;    // and so is every block
  };

  enum class Reading { Header, Blocks };
  struct StringPackage;

  bool IsReserved(EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId) const;
  std::vector<StringPackage> StringPackagesOf(const HiiPackageList &List, Reading Depth) const;
  // The string packages of PackageList, read to Depth; false for a handle
  // the database doesn't know.
  bool PackagesOf(EFI_HII_HANDLE PackageList, Reading Depth, std::vector<StringPackage> *Packages) const;
  const PackageIndex &IndexOf(const HiiPackage &Package) const;
  void DropStaleIndexes() const;
  void UpdateIndex(UINT64 OldSerial, const HiiPackage &Edited, size_t BlockIndex, size_t ReplacementSize) const;

  std::unique_ptr<ProtocolRecord> Record_;
  HiiDatabase &Database_;
  // The ids that NewString gave each list: the packages of the other
  // languages skip them until SetString defines them.
  std::map<EFI_HII_HANDLE, std::set<EFI_STRING_ID>> Reserved_;
  // By package serial; stale ones are dropped when they pile up.
  mutable std::unordered_map<UINT64, PackageIndex> Indexes_;
};

}  // namespace emu
