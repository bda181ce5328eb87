// Creating the Setup stores' variables from the published forms.
#include "firmware/companion/CompanionStores.h"

#include "emulator/services/StoreVariables.h"
#include "firmware/companion/SetupFormStores.h"

EFI_STATUS CreateSetupStoreVariables(EFI_SYSTEM_TABLE *SystemTable, UINTN *Created) {
  *Created = 0;
  SETUP_FORM_STORES Stores;
  EFI_STATUS Status = ReadSetupFormStores(SystemTable->BootServices, &Stores);
  // No release is needed here: the reader either fails before it allocates or frees its buffers
  // itself.
  if (Status != EFI_SUCCESS) {
    return Status;
  }
  const STORE_VARIABLE_ACCESS Access = {
      SystemTable->RuntimeServices->GetVariable, SystemTable->RuntimeServices->SetVariable,
      EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS};
  Status = CreateMissingStoreVariables(&Stores.Defaults, &Access, Created);
  // The store names point into the exported lists, so the release waits until the variables are
  // created. It runs whatever the creation's status, which is returned afterwards.
  FreeSetupFormStores(SystemTable->BootServices, &Stores);
  return Status;
}
