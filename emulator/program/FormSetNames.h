// The package lists of Setup by name, as setupsim's options and listings
// name them: the four form sets in the order Setup shows them, then the
// strings-only list. One table for every mode of the program.
#pragma once

#include <span>
#include <string>

#include "emulator/hii/HiiDatabase.h"

namespace setupsim {

struct PackageListName {
  const char *Name;
  const EFI_GUID *Guid;
  bool HasForms;  // false for the strings-only list
};

// Main, Security, Advanced, UEFI Drivers, strings.
std::span<const PackageListName> PackageListNames();

// The entry named Name, matched without regard to case; null when none is,
// or when FormSetsOnly and it is the strings-only list.
const PackageListName *FindPackageListName(const std::string &Name, bool FormSetsOnly);

// The names FindPackageListName accepts, for messages: Main, Security,
// Advanced, "UEFI Drivers" (and strings unless FormSetsOnly).
std::string PackageListNamesText(bool FormSetsOnly);

// The package list with Guid: the first one registered, as a browser that
// walks ListPackageLists meets it. Null when there is none.
const emu::HiiPackageList *FindPackageList(const emu::HiiDatabase &Database, const EFI_GUID &Guid);

// The table's name of the list on Handle, else its GUID; "?" for no list.
std::string NameOfList(const emu::HiiDatabase &Database, EFI_HII_HANDLE Handle);

}  // namespace setupsim
