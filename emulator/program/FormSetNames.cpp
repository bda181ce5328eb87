/*
 * Ties the names used on the command line and in messages to the GUIDs of the driver's package
 * lists. One constant table serves both directions: from a name to its entry, and from a list in
 * the HII Database back to a name. FormSetsOnly narrows the lookup and the name text to the
 * entries that hold forms.
 */
#include "emulator/program/FormSetNames.h"

#include <strings.h>

#include "emulator/support/Guids.h"
#include "platform/SetupProtocols.h"

namespace setupsim {
namespace {

// The table's order is the order in which names are listed and form sets are dumped.
constexpr PackageListName kPackageLists[] = {
    {"Main", &gMainFormSetGuid, true},
    {"Security", &gSecurityFormSetGuid, true},
    {"Advanced", &gAdvancedFormSetGuid, true},
    {"UEFI Drivers", &gUefiDriversFormSetGuid, true},
    {"strings", &gSetupStringsPackageListGuid, false},
};

}  // namespace

std::span<const PackageListName> PackageListNames() { return kPackageLists; }

const PackageListName *FindPackageListName(const std::string &Name, bool FormSetsOnly) {
  for (const PackageListName &Entry : kPackageLists) {
    if ((Entry.HasForms || !FormSetsOnly) && strcasecmp(Entry.Name, Name.c_str()) == 0) {
      // The entry lives as long as the program, so callers may keep the pointer or compare it by
      // address.
      return &Entry;
    }
  }
  return nullptr;
}

std::string PackageListNamesText(bool FormSetsOnly) {
  std::string Names;
  for (const PackageListName &Entry : kPackageLists) {
    if (!Entry.HasForms && FormSetsOnly) {
      continue;
    }
    // A name with a space is put in quotes, which gives: Main, Security, Advanced, "UEFI Drivers".
    const std::string Name = std::string(Entry.Name).find(' ') == std::string::npos
                                 ? Entry.Name
                                 : std::string(1, '"').append(Entry.Name).append(1, '"');
    Names += (Names.empty() ? "" : ", ") + Name;
  }
  return Names;
}

const emu::HiiPackageList *FindPackageList(const emu::HiiDatabase &Database, const EFI_GUID &Guid) {
  for (const emu::HiiPackageList &Each : Database.PackageLists()) {
    if (GuidEquals(Each.Guid, Guid)) {
      return &Each;
    }
  }
  return nullptr;
}

std::string NameOfList(const emu::HiiDatabase &Database, EFI_HII_HANDLE Handle) {
  const emu::HiiPackageList *List = Database.Find(Handle);
  if (List == nullptr) {
    return "?";
  }
  for (const PackageListName &Entry : kPackageLists) {
    if (GuidEquals(*Entry.Guid, List->Guid)) {
      return Entry.Name;
    }
  }
  // A list that is not in the table is shown by its GUID; "?" is kept for a handle the database
  // does not find.
  return emu::FormatGuid(List->Guid);
}

}  // namespace setupsim
