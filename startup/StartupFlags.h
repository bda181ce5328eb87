// The volatile flag variables that the driver writes at every start and
// refreshes at the end of the DXE phase.
#pragma once

#include "platform/UefiSpec.h"

VOID StartupFlagVariables();
EFI_STATUS BuildPlatformSupport();
VOID EFIAPI EndOfDxeUpdate(EFI_EVENT Event, VOID *Context);
