// Hands a firmware volume file from the boot device to the DXE dispatcher,
// which then loads the drivers in it by their dependency expressions.
#pragma once

#include "platform/UefiSpec.h"

// Reads FileName from the file system of Device, gives it to the DXE
// Services' ProcessFirmwareVolume and runs Dispatch, printing
//   LOADER VOLUME <file> <status>
//   LOADER DISPATCH <status>
// FALSE, with nothing printed, when the file system holds no such file;
// TRUE when it does, whatever the dispatcher then made of it. The volume's
// memory stays allocated for the rest of the boot.
BOOLEAN DispatchVolumeFile(EFI_SYSTEM_TABLE *SystemTable, EFI_HANDLE Device, const CHAR16 *FileName);
