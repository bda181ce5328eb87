// Start-up flag variables.
//
// Not written yet: the platform information block and the SMM query that
// feed them are not bound, so start-up writes no flag variable and the end
// of DXE changes nothing.
#include "startup/StartupFlags.h"

VOID StartupFlagVariables() {}

EFI_STATUS BuildPlatformSupport() { return EFI_NOT_READY; }

VOID EFIAPI EndOfDxeUpdate(EFI_EVENT Event, VOID *Context) {}
