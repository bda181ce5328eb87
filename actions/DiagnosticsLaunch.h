// Starting the diagnostics application from the firmware volume that the
// Setup driver itself was loaded from.
#pragma once

#include "platform/UefiBaseType.h"

// Loads the file gDiagnosticsApplicationFileGuid of the driver's own
// volume (the path of the Loaded Image DeviceHandle, a firmware-file node,
// the end node) and starts it. Returns the status of the Loaded Image
// lookup, of LoadImage, or of StartImage; EFI_OUT_OF_RESOURCES when the
// path cannot be built.
EFI_STATUS LaunchDiagnosticsApplication(VOID);
