// The variable stores of the Setup driver's four form sets as the HII
// Database holds them, read with the forms' defaults reader: what the
// companion creates at a first boot and what the probe checks afterwards.
#pragma once

#include "emulator/services/FormDefaults.h"
#include "platform/UefiSpec.h"

#define SETUP_FORM_SET_COUNT 4

struct SETUP_FORM_STORES {
  FORM_DEFAULTS Defaults;  // every store of Main, Security, Advanced and UEFI Drivers, in that order
  VOID *StoreRoom;         // pool buffers behind Defaults
  VOID *ByteRoom;
  VOID *Lists[SETUP_FORM_SET_COUNT];  // the exported package lists, which the store names point into
};

// Exports the four form sets' package lists (found through the Setup
// driver's SetupFormSetHandleProtocol) and reads their stores.
// EFI_NOT_FOUND without that protocol or the HII Database,
// EFI_OUT_OF_RESOURCES when the pool runs out. On success the caller
// frees the rooms and the exported lists (the stores' names point into
// them) with FreeSetupFormStores.
EFI_STATUS ReadSetupFormStores(EFI_BOOT_SERVICES *BootServices, SETUP_FORM_STORES *Out);
VOID FreeSetupFormStores(EFI_BOOT_SERVICES *BootServices, SETUP_FORM_STORES *Stores);
