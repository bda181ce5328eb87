// The handle and protocol database of the boot services.
//
// Handles are created by the first install on a null handle and disappear
// with their last protocol; a vanished handle stays known as such, so a
// later use of it gives EFI_INVALID_PARAMETER. Protocols are found in the
// order they were installed.
//
// Rules beyond the obvious argument checks:
//   - Installing a protocol that is already on the handle:
//     EFI_INVALID_PARAMETER, for the single and the multiple install.
//   - InstallMultipleProtocolInterfaces refuses a device path that is
//     already installed, byte for byte, on any handle (EFI_ALREADY_STARTED)
//     and a malformed one (EFI_INVALID_PARAMETER, recorded as a fault), both
//     before installing anything. A pair that fails undoes the pairs before
//     it, so nothing of the call remains and *Handle is as it was.
//   - UninstallMultipleProtocolInterfaces that fails reinstalls what it
//     removed and returns EFI_INVALID_PARAMETER.
//   - RegisterProtocolNotify does not signal its event; every later install
//     (or reinstall) of the protocol does. The registration key then yields,
//     through LocateProtocol or LocateHandle ByRegisterNotify, each such
//     instance once, in install order, skipping those since removed.
//     RegisterProtocolNotify with a null event cancels *Registration.
//   - Changes run at TPL_NOTIFY, so the notifies they cause run once the
//     database is consistent again (after the whole multiple install).
//   - OpenProtocol knows GET_PROTOCOL, BY_HANDLE_PROTOCOL and
//     TEST_PROTOCOL; the driver-model attributes give EFI_UNSUPPORTED.
//   - LocateHandleBuffer and ProtocolsPerHandle return pool buffers, so
//     the pool's accounting and fault injection cover them.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "emulator/uefi/Events.h"
#include "emulator/uefi/FaultLog.h"
#include "emulator/support/Guids.h"
#include "emulator/uefi/Pool.h"
#include "platform/UefiSpec.h"

namespace emu {

struct ProtocolPair {
  const EFI_GUID *Guid;
  VOID *Interface;
};

struct InstalledProtocol {
  EFI_GUID Guid;
  VOID *Interface;
};

class ProtocolDatabase {
 public:
  ProtocolDatabase(EventManager &Events, PoolAllocator &Pool, FaultLog &Faults);
  ~ProtocolDatabase();
  ProtocolDatabase(const ProtocolDatabase &) = delete;
  ProtocolDatabase &operator=(const ProtocolDatabase &) = delete;

  EFI_STATUS InstallProtocolInterface(EFI_HANDLE *Handle, const EFI_GUID *Protocol,
                                      EFI_INTERFACE_TYPE InterfaceType, VOID *Interface);
  EFI_STATUS InstallMultiple(EFI_HANDLE *Handle, std::span<const ProtocolPair> Pairs);
  EFI_STATUS ReinstallProtocolInterface(EFI_HANDLE Handle, const EFI_GUID *Protocol,
                                        VOID *OldInterface, VOID *NewInterface);
  EFI_STATUS UninstallProtocolInterface(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID *Interface);
  EFI_STATUS UninstallMultiple(EFI_HANDLE Handle, std::span<const ProtocolPair> Pairs);

  EFI_STATUS HandleProtocol(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID **Interface);
  EFI_STATUS OpenProtocol(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID **Interface,
                          EFI_HANDLE AgentHandle, EFI_HANDLE ControllerHandle, UINT32 Attributes);
  EFI_STATUS LocateProtocol(const EFI_GUID *Protocol, VOID *Registration, VOID **Interface);
  EFI_STATUS LocateHandle(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID *Protocol,
                          VOID *SearchKey, UINTN *BufferSize, EFI_HANDLE *Buffer);
  EFI_STATUS LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID *Protocol,
                                VOID *SearchKey, UINTN *NoHandles, EFI_HANDLE **Buffer);
  EFI_STATUS LocateDevicePath(const EFI_GUID *Protocol, EFI_DEVICE_PATH_PROTOCOL **DevicePath,
                              EFI_HANDLE *Device);
  EFI_STATUS ProtocolsPerHandle(EFI_HANDLE Handle, EFI_GUID ***ProtocolBuffer, UINTN *Count);
  EFI_STATUS RegisterProtocolNotify(const EFI_GUID *Protocol, EFI_EVENT Event, VOID **Registration);

  // The registrations of a closed event go with it.
  void ForgetEvent(EFI_EVENT Event);

  // Inspection.
  bool IsHandle(EFI_HANDLE Handle) const;           // a live handle
  std::vector<EFI_HANDLE> Handles() const;          // live handles, in creation order
  std::vector<InstalledProtocol> ProtocolsOn(EFI_HANDLE Handle) const;  // in install order
  std::vector<EFI_HANDLE> HandlesWith(const EFI_GUID &Protocol) const;  // in install order
  UINT64 HandleNumber(EFI_HANDLE Handle) const;     // 1-based creation number, 0 if unknown
  std::vector<EFI_EVENT> NotifyEvents(const EFI_GUID &Protocol) const;  // active registrations

 private:
  struct Entry {
    EFI_GUID Guid;
    VOID *Interface;
    UINT64 Order;  // install order over the whole database
  };
  struct HandleRecord {
    UINT64 Number = 0;
    bool Alive = true;
    std::vector<Entry> Protocols;
  };
  struct Pending {
    HandleRecord *Handle;
    UINT64 Order;
  };
  struct NotifyKey {
    EFI_GUID Protocol;
    EFI_EVENT Event;
    bool Active = true;
    std::deque<Pending> Queue;
  };
  class TplGuard;

  HandleRecord *Live(EFI_HANDLE Handle) const;
  HandleRecord *NewHandle();
  Entry *Find(HandleRecord &Handle, const EFI_GUID &Protocol);
  void Add(HandleRecord &Handle, const EFI_GUID &Protocol, VOID *Interface);
  void Notify(HandleRecord &Handle, const Entry &Installed);
  NotifyKey *ActiveRegistration(const void *Key) const;
  const Entry *NextPending(NotifyKey &Key, HandleRecord **Handle);
  EFI_STATUS CheckDevicePathPairs(std::span<const ProtocolPair> Pairs);
  std::vector<std::pair<HandleRecord *, const Entry *>> Installed(const EFI_GUID &Protocol) const;
  std::vector<HandleRecord *> HandlesWithRecords(const EFI_GUID &Protocol) const;
  const EFI_GUID *Intern(const EFI_GUID &Guid);

  EventManager &Events_;
  PoolAllocator &Pool_;
  FaultLog &Faults_;
  std::vector<std::unique_ptr<HandleRecord>> Handles_;
  std::unordered_map<const void *, HandleRecord *> ByHandle_;
  std::vector<std::unique_ptr<NotifyKey>> Registrations_;
  std::map<EFI_GUID, std::unique_ptr<EFI_GUID>, GuidLess> Interned_;
  UINT64 NextOrder_ = 1;
};

}  // namespace emu
