/*
 * Answers the security state query from the current boot's vendor services.
 */
#include "emulator/vendor/SecurityState.h"

#include "emulator/vendor/VendorServices.h"

namespace emu {

UINTN EFIAPI GetSecurityState() { return (UINTN)CurrentVendorServices().SecurityState.State; }

}  // namespace emu
