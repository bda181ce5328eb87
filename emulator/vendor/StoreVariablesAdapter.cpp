/*
 * Creates the missing variables behind the forms' stores. The forms packages are read twice with
 * the same reader, once to measure and once to fill buffers of that size, and the result goes to
 * the shared routine together with the caller's variable services.
 */
#include "emulator/vendor/StoreVariablesAdapter.h"

#include <vector>

#include "emulator/services/StoreVariables.h"

namespace emu {
namespace {

// Reads every forms package of Database into Out; the first reader failure.
EFI_STATUS ReadAllForms(const HiiDatabase &Database, FORM_DEFAULTS *Out) {
  EFI_STATUS Result = EFI_SUCCESS;
  for (const HiiPackageList &List : Database.PackageLists()) {
    for (const HiiPackage &Package : List.Packages) {
      if (Package.Type != EFI_HII_PACKAGE_FORMS) {
        continue;
      }
      const EFI_STATUS Status = ReadFormDefaults(Package.Bytes.data(), Package.Bytes.size(), Out);
      // Only a corrupt package is kept as a failure, and later packages are still read. Other
      // statuses are passed over, as the counting pass runs with no room at all.
      if (Status == EFI_VOLUME_CORRUPTED && Result == EFI_SUCCESS) {
        Result = Status;
      }
    }
  }
  return Result;
}

}  // namespace

EFI_STATUS CreateMissingStoreVariables(const HiiDatabase &Database, const EFI_RUNTIME_SERVICES &Runtime,
                                       std::size_t *Created) {
  // The first pass counts the room, the second one fills it.
  FORM_DEFAULTS Count;
  InitFormDefaults(&Count, nullptr, 0, nullptr, 0);
  ReadAllForms(Database, &Count);
  // One element extra keeps data() from being null when nothing is needed.
  std::vector<FORM_DEFAULTS_STORE> Stores(Count.StoresNeeded + 1);
  std::vector<UINT8> Bytes(Count.BytesNeeded + 1);
  FORM_DEFAULTS Defaults;
  InitFormDefaults(&Defaults, Stores.data(), Stores.size(), Bytes.data(), Bytes.size());
  const EFI_STATUS ReadStatus = ReadAllForms(Database, &Defaults);

  const STORE_VARIABLE_ACCESS Access = {
      Runtime.GetVariable, Runtime.SetVariable,
      EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS};
  UINTN Written = 0;
  // The leading :: selects the global routine, not this function.
  const EFI_STATUS Status = ::CreateMissingStoreVariables(&Defaults, &Access, &Written);
  if (Created != nullptr) {
    *Created = Written;
  }
  // A read fault takes precedence, though creation has already run.
  return EFI_ERROR(ReadStatus) ? ReadStatus : Status;
}

}  // namespace emu
