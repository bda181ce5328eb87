// The diagnostics application: a small emulated image in the firmware
// volume under gDiagnosticsApplicationFileGuid. When started it records
// the run with the panel's graphics mode at that moment, writes one line
// to the console and returns EFI_SUCCESS.
//
// Profile: [diagnostics] application = present (in the volume), absent
// (not in it: LoadImage gives EFI_NOT_FOUND) or load-error (in it, but
// LoadImage gives EFI_LOAD_ERROR).
#pragma once

#include <vector>

#include "emulator/hardware/GraphicsOutput.h"
#include "emulator/profile/Profile.h"
#include "emulator/uefi/Images.h"

namespace emu {

// The runs of one boot (a slot of VendorServices).
struct DiagnosticsRuns {
  std::vector<GraphicsMode> Modes;  // the panel's mode at each run
};

// Puts the application into Volume as Image says.
void AddDiagnosticsApplication(FirmwareVolume &Volume, DiagnosticsImage Image);

}  // namespace emu
