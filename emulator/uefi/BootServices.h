// The EFI_BOOT_SERVICES table of the emulated machine. Every member is
// filled: the services route to the current machine's parts, and the ones
// the emulated platform does not offer (pages and the memory map, timers
// and WaitForEvent, Exit and ExitBootServices, the watchdog, the driver
// model's ConnectController, DisconnectController, CloseProtocol and
// OpenProtocolInformation) return EFI_UNSUPPORTED.
#pragma once

#include "platform/UefiSpec.h"

namespace emu {

// Fills Table, header and CRC included.
void FillBootServices(EFI_BOOT_SERVICES *Table);

// InstallMultipleProtocolInterfaces reads at most this many GUID and
// interface pairs before it takes the list as unterminated.
inline constexpr unsigned kMaxProtocolPairs = 64;

}  // namespace emu
