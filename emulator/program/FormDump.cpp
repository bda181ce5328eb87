/*
 * Lists form sets from the bytes the HII Database exports. For each chosen set, PrintFormSet
 * exports the package list, SplitList cuts it into packages, EnglishTexts decodes the strings and
 * PrintFormPackage writes the form tree with them. Faults collect along the way without stopping
 * the remaining sets, so a Faulty result can still come with printed output.
 */
#include "emulator/program/FormDump.h"

#include <cstdio>
#include <span>
#include <sstream>
#include <strings.h>

#include "content/compiler/FormDecoder.h"
#include "content/compiler/PackageBlock.h"
#include "content/compiler/StringDecoder.h"
#include "emulator/support/Guids.h"
#include "emulator/program/FormSetNames.h"
#include "emulator/program/FormTree.h"
#include "platform/HiiPackage.h"
#include "platform/SetupProtocols.h"
#include "emulator/support/Hex.h"

namespace setupsim {
namespace {

constexpr const char *kTextLanguage = "en-US";

using FormSetName = PackageListName;

// Passing true leaves out the table's entry without forms, so "strings" is not a dump target.
const FormSetName *FindByName(const std::string &Name) { return FindPackageListName(Name, true); }

std::string Hex(size_t Value) { return emu::HexNumber(Value, 4); }

// One package of an exported list: its type, where it starts in the list,
// and its bytes, header included.
struct ListedPackage {
  UINT8 Type = 0;
  size_t Offset = 0;
  // A view into the exported list, whose buffer must outlive this package.
  std::span<const UINT8> Bytes;
};

// The packages of an exported list up to its end package; false, with
// Error, when the list's header or a package's length does not fit.
bool SplitList(std::span<const UINT8> List, std::vector<ListedPackage> &Packages, std::string &Error) {
  constexpr size_t kHeader = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
  // The size is tested first because PackageLength can be read only from a complete header. The
  // length stored there must then equal the exported size exactly.
  if (List.size() < kHeader || setupcc::ReadUnsigned(List, OFFSET_OF(EFI_HII_PACKAGE_LIST_HEADER, PackageLength), 4) !=
                                   List.size()) {
    Error = "its length does not match its bytes (offset 0x0010 of the exported list)";
    return false;
  }
  for (size_t Offset = kHeader; Offset < List.size();) {
    std::span<const UINT8> Rest = List.subspan(Offset);
    // When too few bytes remain for a package header, 0 stands in for the length, and the next
    // check refuses it.
    const size_t Length = Rest.size() < sizeof(EFI_HII_PACKAGE_HEADER) ? 0 : setupcc::PackageLength(Rest);
    // The lower bound also keeps the loop moving, since a length of 0 would leave Offset where it
    // is.
    if (Length < sizeof(EFI_HII_PACKAGE_HEADER) || Length > Rest.size()) {
      Error = "the package at offset " + Hex(Offset) + " of the exported list does not fit in it";
      return false;
    }
    // The end package is not added to Packages, and bytes after it are not looked at.
    if (setupcc::PackageType(Rest) == EFI_HII_PACKAGE_END) {
      return true;
    }
    Packages.push_back(ListedPackage{setupcc::PackageType(Rest), Offset, Rest.first(Length)});
    Offset += Length;
  }
  // Reached when the packages fill the list exactly and none of them is an end package.
  Error = "it has no end package";
  return false;
}

// The language code in a string package's header, or "" when it has none
// within the header.
std::string LanguageOf(std::span<const UINT8> Package) {
  constexpr size_t kLanguage = OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, Language);
  // A package too short to reach the language field gets a header size of 0, so the loop does not
  // run and the code stays empty.
  const size_t HeaderSize =
      Package.size() < kLanguage ? 0 : setupcc::ReadUnsigned(Package, OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, HdrSize), 4);
  std::string Code;
  // The code ends at its NUL, at the stated header size or at the last byte of the package,
  // whichever comes first, so a wrong HdrSize cannot carry the read past the package.
  for (size_t At = kLanguage; At < HeaderSize && At < Package.size() && Package[At] != 0; At++) {
    Code += static_cast<char>(Package[At]);
  }
  return Code;
}

// Gives a place both ways: a fault 0x20 into a package that starts at 0x114 is at 0x134 of the
// exported list.
std::string FaultAt(const ListedPackage &Package, size_t Offset, const std::string &What) {
  return "offset " + Hex(Offset) + " of the " + What + " (" + Hex(Package.Offset + Offset) +
         " of the exported list)";
}

// The texts of the list's en-US string package; false, with a fault, when
// it has none or the string decoder refuses it.
bool EnglishTexts(const FormSetName &Set, const std::vector<ListedPackage> &Packages, StringTexts &Texts,
                  std::vector<std::string> &Faults) {
  // The first string package whose language matches, without regard to case, decides the outcome.
  // If it is malformed, the search ends there and no later package is tried.
  for (const ListedPackage &Package : Packages) {
    if (Package.Type != EFI_HII_PACKAGE_STRINGS || strcasecmp(LanguageOf(Package.Bytes).c_str(), kTextLanguage) != 0) {
      continue;
    }
    setupcc::StringDecodeResult Decoded = setupcc::DecodeStringPackage(Package.Bytes);
    if (!Decoded.decoded) {
      Faults.push_back(std::string("the ") + Set.Name + " " + kTextLanguage + " string package is malformed at " +
                       FaultAt(Package, Decoded.errorOffset, "string package") + ": " + Decoded.error);
      return false;
    }
    Texts = std::move(Decoded.decoded->package.strings);
    return true;
  }
  Faults.push_back(std::string("the ") + Set.Name + " package list has no " + kTextLanguage + " string package");
  return false;
}

bool PrintFormPackage(const FormSetName &Set, const EFI_GUID &ListGuid, const ListedPackage &Package,
                      const StringTexts *Texts, std::ostream &Out, std::vector<std::string> &Faults) {
  // Decoding comes before any output, so a refused package leaves nothing in Out, not even its
  // heading line.
  setupcc::FormDecodeResult Decoded = setupcc::DecodeFormPackage(Package.Bytes);
  if (!Decoded.formSet) {
    Faults.push_back(std::string("the ") + Set.Name + " form package is malformed at " +
                     FaultAt(Package, Decoded.errorOffset, "form package") + ": " + Decoded.error);
    return false;
  }
  Out << "# " << Set.Name << ": package list " << emu::FormatGuid(ListGuid) << ", form package at "
      << Hex(Package.Offset) << " of the exported list, " << Package.Bytes.size() << " bytes\n";
  PrintFormTree(*Decoded.formSet, Texts, Out);
  return true;
}

bool PrintFormSet(const emu::HiiDatabase &Database, const FormSetName &Set, std::ostream &Out,
                  std::vector<std::string> &Faults) {
  const emu::HiiPackageList *List = FindPackageList(Database, *Set.Guid);
  if (List == nullptr) {
    Faults.push_back(std::string("the driver published no ") + Set.Name + " package list");
    return false;
  }
  // Packages holds views into this vector, so it has to stay alive and unchanged until the last
  // package is printed.
  const std::vector<UINT8> Exported = Database.Export(List->Handle);
  std::vector<ListedPackage> Packages;
  std::string Error;
  if (!SplitList(Exported, Packages, Error)) {
    Faults.push_back(std::string("the exported ") + Set.Name + " package list is malformed: " + Error);
    return false;
  }
  StringTexts Texts;
  const bool HasTexts = EnglishTexts(Set, Packages, Texts, Faults);
  // Missing texts make the result faulty from the start, yet the loop still runs and prints the
  // forms with a null Texts.
  bool Good = HasTexts;
  bool Printed = false;
  for (const ListedPackage &Package : Packages) {
    if (Package.Type == EFI_HII_PACKAGE_FORMS) {
      // The call stands left of && so that each form package is printed even after an earlier
      // fault; the other way round, the first fault would skip the rest.
      Good = PrintFormPackage(Set, List->Guid, Package, HasTexts ? &Texts : nullptr, Out, Faults) && Good;
      Printed = true;
    }
  }
  if (!Printed) {
    Faults.push_back(std::string("the ") + Set.Name + " package list holds no form package");
  }
  return Good && Printed;
}

}  // namespace

bool IsFormDumpTarget(const std::string &Name) { return FindByName(Name) != nullptr; }

std::string FormDumpTargets() { return PackageListNamesText(true); }

FormDumpResult PrintFormDump(const emu::HiiDatabase &Database, const std::string &Target, std::ostream &Out,
                             std::vector<std::string> &Faults) {
  // Refused here because the loop below would match no set for an unknown name and end as Printed
  // with no output.
  if (!Target.empty() && !IsFormDumpTarget(Target)) {
    Faults.push_back("unknown form set '" + Target + "' (" + FormDumpTargets() + ")");
    return FormDumpResult::Faulty;
  }
  bool Good = true;
  bool Printed = false;
  for (const FormSetName &Set : PackageListNames()) {
    // Comparing addresses works because PackageListNames and FindByName both refer to entries of
    // the same table.
    if (!Set.HasForms || (!Target.empty() && &Set != FindByName(Target))) {
      continue;
    }
    // Collected apart first, so that a set which printed nothing adds no blank line; the separator
    // goes only between listings that have text.
    std::ostringstream Listing;
    Good = PrintFormSet(Database, Set, Listing, Faults) && Good;
    if (!Listing.str().empty()) {
      Out << (Printed ? "\n" : "") << Listing.str();
      Printed = true;
    }
  }
  return Good ? FormDumpResult::Printed : FormDumpResult::Faulty;
}

}  // namespace setupsim
