// Random bytes for the companion's password salts: EFI_RNG_PROTOCOL when
// the firmware has one (OVMF with a virtio-rng device), else the
// processor's RDRAND. Without either there is no salt worth the name, and
// the caller must refuse to go on rather than use a guessable one.
#pragma once

#include "platform/UefiSpec.h"

// Fills Size bytes. EFI_NOT_READY when neither source gives them.
EFI_STATUS CompanionRandomBytes(EFI_BOOT_SERVICES *BootServices, UINT8 *Bytes, UINTN Size);
