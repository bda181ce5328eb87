/*
 * Prints strings from the booted driver's package lists for --dump-strings. PrintStringDump sends
 * the name of a list to PrintPackageList, which walks that list's string ids, and other targets to
 * PrintInfoItems, which asks the driver's lookup protocol for one item after another. Both check
 * the language before the first line goes out, and both get their texts from ShownText. The
 * strings come from the machine's HII database, so the boot must have filled it first.
 */
#include "emulator/program/StringDump.h"

#include <strings.h>
#include <cstdio>
#include <optional>
#include <vector>

#include "emulator/support/Guids.h"
#include "emulator/hii/HiiStringBlocks.h"
#include "emulator/support/Ucs2.h"
#include "emulator/program/FormSetNames.h"
#include "platform/SetupProtocols.h"
#include "emulator/support/Hex.h"

namespace setupsim {
namespace {

constexpr const char *kInfoTarget = "info";
constexpr const char *kFallbackLanguage = "en-US";

const PackageListName *FindByName(const std::string &Name) { return FindPackageListName(Name, false); }

// The setupsim:: qualifier is needed: without it, name lookup stops at this wrapper, whose
// parameters do not fit the call.
std::string NameOfList(emu::Machine &Machine, EFI_HII_HANDLE Handle) { return setupsim::NameOfList(Machine.Hii(), Handle); }

EFI_HII_HANDLE HandleOfList(emu::Machine &Machine, const EFI_GUID &Guid) {
  const emu::HiiPackageList *List = FindPackageList(Machine.Hii(), Guid);
  return List != nullptr ? List->Handle : nullptr;
}

std::string Quoted(const std::u16string &Text) { return emu::QuotedUtf8(Text); }

// The text as the form shows it in Language, falling back to en-US.
std::string ShownText(emu::Machine &Machine, EFI_HII_HANDLE Handle, EFI_STRING_ID Id, const std::string &Language) {
  if (std::optional<std::u16string> Text = Machine.HiiStrings().Read(Handle, Id, Language)) {
    return Quoted(*Text);
  }
  // Reached when the id has no text in Language. The suffix marks the substitute, so a line may
  // end in " (en-US)".
  if (std::optional<std::u16string> Text = Machine.HiiStrings().Read(Handle, Id, kFallbackLanguage)) {
    return Quoted(*Text) + " (" + kFallbackLanguage + ")";
  }
  return "(no string)";
}

// Compares without regard to case, so "EN-us" finds "en-US". Known gathers the languages passed on
// the way and is used only when none matched, for the list in Error.
bool HasLanguage(emu::Machine &Machine, EFI_HII_HANDLE Handle, const std::string &Language, std::string &Error) {
  std::vector<std::string> Languages = Machine.HiiStrings().Languages(Handle);
  std::string Known;
  for (const std::string &Each : Languages) {
    if (strcasecmp(Each.c_str(), Language.c_str()) == 0) {
      return true;
    }
    Known += (Known.empty() ? "" : ", ") + Each;
  }
  Error =
      "the " + NameOfList(Machine, Handle) + " package list has no language '" + Language + "' (it has " + Known + ")";
  return false;
}

std::string Hex(unsigned Value, int Digits) { return emu::HexNumber(Value, (unsigned)Digits); }

StringDumpResult PrintInfoItems(emu::Machine &Machine, const std::string &Language, std::ostream &Out,
                                std::string &Error) {
  VOID *Interface = nullptr;
  if (Machine.BootServices()->LocateProtocol(&gSetupStringLookupProtocolGuid, nullptr, &Interface) != EFI_SUCCESS) {
    Error = "the driver published no SetupStringLookupProtocol";
    return StringDumpResult::NothingPublished;
  }
  auto *Lookup = static_cast<SETUP_STRING_LOOKUP_PROTOCOL *>(Interface);
  EFI_HII_HANDLE Main = HandleOfList(Machine, gMainFormSetGuid);
  // Only the Main list is checked, and only if it is there. Items may lie in other lists; a text
  // missing there in Language goes through ShownText's fallback instead of ending the dump.
  if (Main != nullptr && !HasLanguage(Machine, Main, Language, Error)) {
    return StringDumpResult::UnknownLanguage;
  }
  // The number of items is not known beforehand; the first id that the lookup refuses ends the
  // loop.
  for (UINT32 Item = 0;; Item++) {
    EFI_HII_HANDLE Handle = nullptr;
    EFI_STRING_ID Id = 0;
    if (EFI_ERROR(Lookup->LookupSetupString(Item, &Handle, &Id))) {
      break;
    }
    Out << Hex(Item, 2) << "  " << NameOfList(Machine, Handle) << " #" << Id << "  "
        << ShownText(Machine, Handle, Id, Language) << '\n';
  }
  return StringDumpResult::Printed;
}

// The highest id that a string package of the list reaches.
EFI_STRING_ID LastStringId(emu::Machine &Machine, EFI_HII_HANDLE Handle) {
  // Stays 0 when no package can be read; PrintPackageList then prints no lines and still returns
  // Printed.
  EFI_STRING_ID Last = 0;
  for (std::span<const UINT8> Package : Machine.Hii().StringPackages(Handle)) {
    emu::StringPackageView View;
    if (emu::ReadStringPackage(Package, View) && View.LastId() > Last) {
      Last = View.LastId();
    }
  }
  return Last;
}

StringDumpResult PrintPackageList(emu::Machine &Machine, const PackageListName &List, const std::string &Language,
                                  std::ostream &Out, std::string &Error) {
  EFI_HII_HANDLE Handle = HandleOfList(Machine, *List.Guid);
  if (Handle == nullptr) {
    Error = std::string("the driver published no ") + List.Name + " package list";
    return StringDumpResult::NothingPublished;
  }
  if (!HasLanguage(Machine, Handle, Language, Error)) {
    return StringDumpResult::UnknownLanguage;
  }
  EFI_STRING_ID Last = LastStringId(Machine, Handle);
  // Id is wider than the 16-bit EFI_STRING_ID on purpose: with Last at 0xFFFF, a 16-bit counter
  // would wrap to 0 and the loop would not end. Ids without a text are printed too, as "(no
  // string)".
  for (UINT32 Id = 1; Id <= Last; Id++) {
    Out << '#' << Id << "  " << ShownText(Machine, Handle, static_cast<EFI_STRING_ID>(Id), Language) << '\n';
  }
  return StringDumpResult::Printed;
}

}  // namespace

bool IsStringDumpTarget(const std::string &Name) {
  return strcasecmp(Name.c_str(), kInfoTarget) == 0 || FindByName(Name) != nullptr;
}

StringDumpResult PrintStringDump(emu::Machine &Machine, const std::string &Target, const std::string &Language,
                                 std::ostream &Out, std::string &Error) {
  // Any name that is no package list falls through to the information items, so callers filter
  // names with IsStringDumpTarget first.
  if (const PackageListName *List = FindByName(Target)) {
    return PrintPackageList(Machine, *List, Language, Out, Error);
  }
  return PrintInfoItems(Machine, Language, Out, Error);
}

}  // namespace setupsim
