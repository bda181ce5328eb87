// The companion's first-boot step: the variables of the Setup stores that
// have none yet, created with the forms' defaults of the four form sets as
// the Setup driver published them.
#pragma once

#include "platform/UefiSpec.h"

// Exports the four form sets' package lists from the HII Database (found
// through the Setup driver's SetupFormSetHandleProtocol), reads their
// stores' defaults and creates the missing variables. *Created counts
// them. EFI_NOT_FOUND without the Setup driver's protocol or the HII
// Database, EFI_OUT_OF_RESOURCES when the pool runs out, else the status
// of the creation.
EFI_STATUS CreateSetupStoreVariables(EFI_SYSTEM_TABLE *SystemTable, UINTN *Created);
