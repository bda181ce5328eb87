// The emulated notebook's side of creating the Setup stores' variables:
// every forms package of the HII database read with the forms' defaults
// reader and handed, with this boot's variable services, to the
// freestanding routine of emulator/services/StoreVariables.h.
//
//   std::size_t Created = 0;
//   EFI_STATUS Status = emu::CreateMissingStoreVariables(Machine.Hii(), *Machine.SystemTable().RuntimeServices, &Created);
#pragma once

#include <cstddef>

#include "emulator/hii/HiiDatabase.h"
#include "platform/UefiSpec.h"

namespace emu {

// New buffer-store variables are non-volatile (NV+BS+RT) unless their
// store is one of the volatile ones. Returns the routine's status;
// EFI_VOLUME_CORRUPTED when a forms package could not be read to its end
// (the stores read before the fault are still created).
EFI_STATUS CreateMissingStoreVariables(const HiiDatabase &Database, const EFI_RUNTIME_SERVICES &Runtime,
                                       std::size_t *Created);

}  // namespace emu
