/*
 * Counts each update request in this boot's service and returns its preset answer.
 */
#include "emulator/vendor/LocalMediaUpdate.h"

#include "emulator/vendor/VendorServices.h"

namespace emu {

EFI_STATUS EFIAPI StartLocalMediaUpdate() {
  LocalMediaUpdateService &Update = CurrentVendorServices().LocalMediaUpdate;
  Update.Calls++;
  return Update.Answer;
}

}  // namespace emu
