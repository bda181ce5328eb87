// Finding a protocol's interface through the Boot Services.
#pragma once

#include "platform/UefiBaseType.h"

// LocateProtocol's answer for Guid, with the interface in *Interface. A
// protocol installed without an interface can't be called and counts as
// absent (EFI_NOT_FOUND). On every failure *Interface is null, whatever
// LocateProtocol left in it.
EFI_STATUS LocateProtocolInterface(const EFI_GUID *Guid, VOID **Interface);

template <typename T>
inline EFI_STATUS LocateProtocolInterface(const EFI_GUID *Guid, T **Interface) {
  return LocateProtocolInterface(Guid, reinterpret_cast<VOID **>(Interface));
}

// The interface kept in *Slot: located under Guid at the first call that
// finds it and kept from then on. While the protocol is absent the slot
// stays empty, the result is LocateProtocolInterface's failure, and the
// next call tries again.
EFI_STATUS BindProtocolInterface(const EFI_GUID *Guid, VOID **Slot);

template <typename T>
inline EFI_STATUS BindProtocolInterface(const EFI_GUID *Guid, T **Slot) {
  return BindProtocolInterface(Guid, reinterpret_cast<VOID **>(Slot));
}

// The interface installed under Guid, or null when LocateProtocol fails
// or hands back no interface.
VOID *LocateInterface(const EFI_GUID *Guid);
