// The companion's QuestionHandlerRegistryProtocol: the platform's table of
// question handlers that the Setup driver's Callback registers its
// handlers with and looks them up in. The table is the emulated
// notebook's (emulator/services/QuestionHandlerTable), so both answer
// alike.
#pragma once

#include "platform/UefiSpec.h"

// Installs the registry on a new handle; the status of the install.
EFI_STATUS InstallQuestionHandlerRegistry(EFI_BOOT_SERVICES *BootServices);
