// The platform's Setup launch signal.
#include "emulator/vendor/SystemInfoTrigger.h"

#include "emulator/uefi/ProtocolDatabase.h"

namespace emu {
namespace {

// Static, because the protocol database is given its address.
SYSTEM_INFO_TRIGGER_PROTOCOL Trigger = {kSystemInfoTriggerRevision};

}  // namespace

EFI_HANDLE InstallSystemInfoTrigger(ProtocolDatabase &Protocols) {
  // A null handle asks InstallProtocolInterface to create a new one.
  EFI_HANDLE Handle = nullptr;
  Protocols.InstallProtocolInterface(&Handle, &gSystemInfoTriggerProtocolGuid, EFI_NATIVE_INTERFACE, &Trigger);
  return Handle;
}

}  // namespace emu
