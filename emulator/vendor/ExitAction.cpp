/*
 * Emulates the vendor's exit actions: both functions count their calls and return a configured
 * flag for whether a restart follows. SaveAndExit first submits the open form browser.
 */
#include "emulator/vendor/ExitAction.h"

#include "emulator/browser/FormBrowser.h"
#include "emulator/machine/Machine.h"
#include "emulator/vendor/VendorServices.h"

namespace emu {

BOOLEAN EFIAPI SaveAndExit(EXIT_ACTION_PROTOCOL *This) {
  ExitActionService &Exit = CurrentVendorServices().ExitAction;
  Exit.SaveAndExitCalls++;
  // A foreign This is counted but saves nothing.
  if (This != &Exit.Protocol) {
    return FALSE;
  }
  BrowserEngine &Engine = Machine::Current().Browser().Engine();
  // With no browser open there is nothing to submit, which counts as success.
  Exit.LastSaveStatus = Engine.IsOpen() ? Engine.Submit() : EFI_SUCCESS;
  if (EFI_ERROR(Exit.LastSaveStatus)) {
    return FALSE;
  }
  return Exit.SaveAndExitRestarts ? TRUE : FALSE;
}

BOOLEAN EFIAPI OptionRomManagement() {
  ExitActionService &Exit = CurrentVendorServices().ExitAction;
  Exit.OptionRomManagementCalls++;
  return Exit.OptionRomManagementRestarts ? TRUE : FALSE;
}

}  // namespace emu
