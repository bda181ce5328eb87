// ExitActionProtocol: the platform's side of "Save Changes and Exit" and
// of "3rd Party Option ROM Management".
//
//   slot 1  SaveAndExit(This)       saves every changed store of the form
//           set open in the browser, then answers the profile's choice:
//           TRUE (restart now) unless [exit-action] save-and-exit-restarts
//           = no. A save that fails answers FALSE, so the user stays in
//           Setup and sees the values that were not saved. A This other
//           than the protocol's own answers FALSE and saves nothing.
//   slot 2  OptionRomManagement()   answers [exit-action]
//           option-rom-management-restarts (yes: TRUE, the driver then
//           writes its CMOS notes and restarts).
//
// Profile: [protocols] exit-action; [exit-action].
#pragma once

#include "platform/VendorProtocols.h"

namespace emu {

BOOLEAN EFIAPI SaveAndExit(EXIT_ACTION_PROTOCOL *This);
BOOLEAN EFIAPI OptionRomManagement();

// The protocol's state for one boot.
struct ExitActionService {
  bool SaveAndExitRestarts = true;
  bool OptionRomManagementRestarts = true;
  unsigned SaveAndExitCalls = 0;
  unsigned OptionRomManagementCalls = 0;
  EFI_STATUS LastSaveStatus = EFI_NOT_STARTED;  // of the browser's save at the last SaveAndExit
  EXIT_ACTION_PROTOCOL Protocol{SaveAndExit, OptionRomManagement};
};

}  // namespace emu
