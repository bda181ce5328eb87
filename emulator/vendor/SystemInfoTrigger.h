// The platform's signal that Setup is about to run: SystemInfoTriggerProtocol,
// installed once per boot after the driver has started and END_OF_DXE has
// been signalled. Its install is the signal; the interface carries only a
// revision. The driver's notify on it fills the information lines.
#pragma once

#include "platform/VendorProtocols.h"

namespace emu {

class ProtocolDatabase;

inline constexpr UINT64 kSystemInfoTriggerRevision = 1;

// Installs the trigger on a new handle and returns the handle.
EFI_HANDLE InstallSystemInfoTrigger(ProtocolDatabase &Protocols);

}  // namespace emu
