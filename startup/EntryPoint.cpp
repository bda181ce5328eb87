// The driver's entry point: binds the services that the whole driver uses,
// then runs the main initialisation.
#include "startup/Setup.h"

extern "C" EFI_STATUS EFIAPI SetupDriverEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  gImageHandle = ImageHandle;
  gST = SystemTable;
  gBS = SystemTable->BootServices;
  gRT = SystemTable->RuntimeServices;

  // An absent protocol leaves its binding empty; every later use takes the
  // binding as present, as the platform always provides all three.
  gBS->LocateProtocol(&gEfiHiiStringProtocolGuid, NULL, (VOID **)&gHiiString);
  gBS->LocateProtocol(&gEfiHiiDatabaseProtocolGuid, NULL, (VOID **)&gHiiDatabase);
  gBS->LocateProtocol(&gEfiHiiConfigRoutingProtocolGuid, NULL, (VOID **)&gHiiConfigRouting);

  return SetupMainInitialisation();
}
