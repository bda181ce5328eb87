// The platform's signal that Setup is about to run: SystemInfoTriggerProtocol,
// installed once per boot after the driver has started and END_OF_DXE has
// been signalled (Machine::InstallSystemInfoTrigger). Its install is the
// signal; the interface carries only a revision. The driver's notify on it
// fills the information lines.
#pragma once

#include "platform/VendorProtocols.h"

namespace emu {

inline constexpr UINT64 kSystemInfoTriggerRevision = 1;

// The protocol's state for one boot.
struct SystemInfoTriggerService {
  SYSTEM_INFO_TRIGGER_PROTOCOL Protocol{kSystemInfoTriggerRevision};
  EFI_HANDLE Handle = nullptr;  // null until installed
};

}  // namespace emu
