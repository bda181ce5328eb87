/*
 * Keeps the emulated machine's handles and the protocol interfaces on them, and answers the boot
 * services that install, find and watch them. A handle is the address of its HandleRecord; a
 * record that loses its last protocol is marked not Alive but stays in Handles_, so stale handles
 * and queued notices can still be checked. Each added entry takes a number from NextOrder_, which
 * gives searches their installation order and identifies one particular instance. Installing and
 * reinstalling go through Notify, which fills the registration queues that LocateProtocol and
 * LocateHandle later drain.
 */
#include "emulator/uefi/ProtocolDatabase.h"

#include <algorithm>
#include <cstring>

#include "emulator/uefi/DevicePaths.h"

namespace emu {

// Holds the TPL at TPL_NOTIFY (or above, if it already was) for the life of
// a database change.
class ProtocolDatabase::TplGuard {
 public:
  // The maximum matters because RaiseTpl must not be asked for a lower level: a caller at
  // TPL_HIGH_LEVEL (31) stays there instead of going to TPL_NOTIFY (16). Guards can nest, since an
  // inner one raises to the level already held and restores to that same level.
  explicit TplGuard(EventManager &Events)
      : Events_(Events), Old_(Events.RaiseTpl(std::max(Events.CurrentTpl(), (EFI_TPL)TPL_NOTIFY))) {}
  ~TplGuard() { Events_.RestoreTpl(Old_); }

 private:
  EventManager &Events_;
  EFI_TPL Old_;
};

ProtocolDatabase::ProtocolDatabase(EventManager &Events, PoolAllocator &Pool, FaultLog &Faults)
    : Events_(Events), Pool_(Pool), Faults_(Faults) {}
ProtocolDatabase::~ProtocolDatabase() = default;

// ---------------------------------------------------------------------------
// Records

ProtocolDatabase::HandleRecord *ProtocolDatabase::Live(EFI_HANDLE Handle) const {
  // The caller's value is only looked up, not dereferenced, so null or an arbitrary pointer simply
  // gives nullptr. So does a handle whose protocols have all been removed.
  auto Found = ByHandle_.find(Handle);
  return Found != ByHandle_.end() && Found->second->Alive ? Found->second : nullptr;
}

ProtocolDatabase::HandleRecord *ProtocolDatabase::NewHandle() {
  auto Record = std::make_unique<HandleRecord>();
  // Numbers start at 1, which leaves 0 for HandleNumber to return for an unknown handle. They are
  // not reused, as records are not taken out of Handles_.
  Record->Number = Handles_.size() + 1;
  HandleRecord *Raw = Record.get();
  ByHandle_[Raw] = Raw;
  Handles_.push_back(std::move(Record));
  return Raw;
}

// The first match is the only one, because InstallProtocolInterface refuses a GUID that the handle
// already carries. The pointer goes into the Protocols vector, so adding or removing a protocol on
// this handle can invalidate it.
ProtocolDatabase::Entry *ProtocolDatabase::Find(HandleRecord &Handle, const EFI_GUID &Protocol) {
  for (Entry &Candidate : Handle.Protocols) {
    if (GuidEquals(Candidate.Guid, Protocol)) {
      return &Candidate;
    }
  }
  return nullptr;
}

// Does not look for duplicates; callers must have made sure that the GUID is not on the handle.
// Setting Alive serves new records and also revives a handle that UninstallMultiple emptied before
// it had to roll back.
void ProtocolDatabase::Add(HandleRecord &Handle, const EFI_GUID &Protocol, VOID *Interface) {
  Handle.Alive = true;
  Handle.Protocols.push_back({Protocol, Interface, NextOrder_++});
  Notify(Handle, Handle.Protocols.back());
}

// Works in two passes: each matching registration first gets the instance queued, and only then
// are the events signalled. A notification function that runs during a signal therefore finds the
// queues filled, and may add registrations without disturbing the loop over them.
void ProtocolDatabase::Notify(HandleRecord &Handle, const Entry &Installed) {
  std::vector<EFI_EVENT> ToSignal;
  for (const auto &Key : Registrations_) {
    if (Key->Active && GuidEquals(Key->Protocol, Installed.Guid)) {
      Key->Queue.push_back({&Handle, Installed.Order});
      ToSignal.push_back(Key->Event);
    }
  }
  for (EFI_EVENT Event : ToSignal) {
    Events_.Signal(Event);
  }
}

// Compares addresses only, so a made-up key is not dereferenced. Cancelled registrations stay in
// the list, which keeps their addresses from being given to a later registration and an old key
// from matching it.
ProtocolDatabase::NotifyKey *ProtocolDatabase::ActiveRegistration(const void *Key) const {
  for (const auto &Candidate : Registrations_) {
    if (Candidate.get() == Key && Candidate->Active) {
      return Candidate.get();
    }
  }
  return nullptr;
}

// The first instance in Key's queue that is still installed; the ones
// before it, since removed, are dropped. The instance itself stays queued.
const ProtocolDatabase::Entry *ProtocolDatabase::NextPending(NotifyKey &Key, HandleRecord **Handle) {
  while (!Key.Queue.empty()) {
    Pending Next = Key.Queue.front();
    if (Next.Handle->Alive) {
      for (const Entry &Candidate : Next.Handle->Protocols) {
        // The order number is compared rather than the GUID: if a protocol was removed and
        // installed again on the same handle, the new entry has a new number and the old notice no
        // longer matches.
        if (Candidate.Order == Next.Order) {
          *Handle = Next.Handle;
          return &Candidate;
        }
      }
    }
    Key.Queue.pop_front();
  }
  return nullptr;
}

// The pointers go into the handles' Protocols vectors and hold only until a protocol is added or
// removed there.
std::vector<std::pair<ProtocolDatabase::HandleRecord *, const ProtocolDatabase::Entry *>>
ProtocolDatabase::Installed(const EFI_GUID &Protocol) const {
  std::vector<std::pair<HandleRecord *, const Entry *>> Found;
  for (const auto &Handle : Handles_) {
    if (!Handle->Alive) {
      continue;
    }
    for (const Entry &Candidate : Handle->Protocols) {
      if (GuidEquals(Candidate.Guid, Protocol)) {
        Found.push_back({Handle.get(), &Candidate});
      }
    }
  }
  // The walk above goes by handle creation, which can differ from installation order: a protocol
  // put on handle 2 as number 5 and on handle 1 as number 9 must list handle 2 first.
  // LocateProtocol relies on this to return the oldest instance.
  std::sort(Found.begin(), Found.end(),
            [](const auto &A, const auto &B) { return A.second->Order < B.second->Order; });
  return Found;
}

// Gives one lasting copy per distinct GUID. ProtocolsPerHandle hands out these pointers, so they
// do not depend on entries that may move or be uninstalled.
const EFI_GUID *ProtocolDatabase::Intern(const EFI_GUID &Guid) {
  auto &Slot = Interned_[Guid];
  if (!Slot) {
    Slot = std::make_unique<EFI_GUID>(Guid);
  }
  return Slot.get();
}

// ---------------------------------------------------------------------------
// Installing and removing

EFI_STATUS ProtocolDatabase::InstallProtocolInterface(EFI_HANDLE *Handle, const EFI_GUID *Protocol,
                                                      EFI_INTERFACE_TYPE InterfaceType, VOID *Interface) {
  if (Handle == nullptr || Protocol == nullptr || InterfaceType != EFI_NATIVE_INTERFACE) {
    return EFI_INVALID_PARAMETER;
  }
  HandleRecord *Record = nullptr;
  // A null *Handle asks for a new handle. Otherwise it must be live and must not carry the
  // protocol yet; both checks come before the first change, so a refused call leaves the database
  // as it was.
  if (*Handle != nullptr) {
    Record = Live(*Handle);
    if (Record == nullptr || Find(*Record, *Protocol) != nullptr) {
      return EFI_INVALID_PARAMETER;
    }
  }
  // The level is restored only on return, after *Handle has been set, so notifications held back
  // by the TPL find the caller's handle filled in.
  TplGuard Guard(Events_);
  if (Record == nullptr) {
    Record = NewHandle();
  }
  Add(*Record, *Protocol, Interface);
  *Handle = Record;
  return EFI_SUCCESS;
}

// Refuses a device path that some live handle already carries, comparing the bytes and not the
// pointers. Only InstallMultiple runs this check; a single InstallProtocolInterface does not. Two
// device paths within one list are not compared here, but the second fails later as a duplicate
// GUID on the handle.
EFI_STATUS ProtocolDatabase::CheckDevicePathPairs(std::span<const ProtocolPair> Pairs) {
  for (const ProtocolPair &Pair : Pairs) {
    if (!GuidEquals(*Pair.Guid, gEfiDevicePathProtocolGuid)) {
      continue;
    }
    std::vector<UINT8> Path = DevicePathBytes(static_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Pair.Interface));
    if (Path.empty()) {
      Faults_.Record(FaultArea::Protocols, "InstallMultipleProtocolInterfaces of a malformed device path");
      return EFI_INVALID_PARAMETER;
    }
    for (const auto &[Owner, Installed] : Installed(gEfiDevicePathProtocolGuid)) {
      if (DevicePathBytes(static_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Installed->Interface)) == Path) {
        return EFI_ALREADY_STARTED;
      }
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS ProtocolDatabase::InstallMultiple(EFI_HANDLE *Handle, std::span<const ProtocolPair> Pairs) {
  if (Handle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_STATUS Status = CheckDevicePathPairs(Pairs);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Held over the whole list, so that notifications at TPL_NOTIFY or below wait until all pairs
  // are installed or the rollback is done.
  TplGuard Guard(Events_);
  EFI_HANDLE Original = *Handle;
  for (std::size_t Index = 0; Index < Pairs.size(); Index++) {
    Status = InstallProtocolInterface(Handle, Pairs[Index].Guid, EFI_NATIVE_INTERFACE, Pairs[Index].Interface);
    if (EFI_ERROR(Status)) {
      // Index is the pair that failed, so the decrement starts with the one before it: a failure
      // at 2 removes 1, then 0. If the call created the handle, removing its last protocol also
      // ends the handle, and the caller's null is put back.
      while (Index-- > 0) {
        UninstallProtocolInterface(*Handle, Pairs[Index].Guid, Pairs[Index].Interface);
      }
      *Handle = Original;
      return Status;
    }
  }
  return EFI_SUCCESS;
}

// The entry is changed in place and keeps its order number, so its position in searches stays the
// same. It is announced again even when the old and new interfaces are equal.
EFI_STATUS ProtocolDatabase::ReinstallProtocolInterface(EFI_HANDLE Handle, const EFI_GUID *Protocol,
                                                        VOID *OldInterface, VOID *NewInterface) {
  HandleRecord *Record = Live(Handle);
  if (Record == nullptr || Protocol == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  Entry *Installed = Find(*Record, *Protocol);
  if (Installed == nullptr || Installed->Interface != OldInterface) {
    return EFI_NOT_FOUND;
  }
  TplGuard Guard(Events_);
  Installed->Interface = NewInterface;
  Notify(*Record, *Installed);
  return EFI_SUCCESS;
}

EFI_STATUS ProtocolDatabase::UninstallProtocolInterface(EFI_HANDLE Handle, const EFI_GUID *Protocol,
                                                        VOID *Interface) {
  HandleRecord *Record = Live(Handle);
  if (Record == nullptr || Protocol == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  Entry *Installed = Find(*Record, *Protocol);
  // The interface must match as well as the GUID; a null interface matches only an entry installed
  // with null.
  if (Installed == nullptr || Installed->Interface != Interface) {
    return EFI_NOT_FOUND;
  }
  // The pointer difference turns the entry's address back into an index. Erasing shifts the later
  // entries down, so Installed must not be used after this.
  Record->Protocols.erase(Record->Protocols.begin() + (Installed - Record->Protocols.data()));
  // A handle exists only as long as it carries a protocol. From here on Live refuses it, and
  // notices still queued for it are dropped by NextPending.
  Record->Alive = !Record->Protocols.empty();
  return EFI_SUCCESS;
}

EFI_STATUS ProtocolDatabase::UninstallMultiple(EFI_HANDLE Handle, std::span<const ProtocolPair> Pairs) {
  // Record is kept for the rollback, since the handle may stop being live partway through the list
  // and Live would then no longer find it.
  HandleRecord *Record = Live(Handle);
  if (Record == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  TplGuard Guard(Events_);
  for (std::size_t Index = 0; Index < Pairs.size(); Index++) {
    if (EFI_ERROR(UninstallProtocolInterface(Handle, Pairs[Index].Guid, Pairs[Index].Interface))) {
      // Puts back the pairs already removed, last one first. Add gives them new order numbers and
      // announces them again, so they now come after older instances in searches.
      while (Index-- > 0) {
        Add(*Record, *Pairs[Index].Guid, Pairs[Index].Interface);
      }
      return EFI_INVALID_PARAMETER;
    }
  }
  return EFI_SUCCESS;
}

// ---------------------------------------------------------------------------
// Finding

EFI_STATUS ProtocolDatabase::HandleProtocol(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID **Interface) {
  return OpenProtocol(Handle, Protocol, Interface, nullptr, nullptr, EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL);
}

EFI_STATUS ProtocolDatabase::OpenProtocol(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID **Interface,
                                          EFI_HANDLE AgentHandle, EFI_HANDLE ControllerHandle,
                                          UINT32 Attributes) {
  // A test asks only whether the protocol is there, so it may pass a null Interface and nothing is
  // written through it.
  bool Test = Attributes == EFI_OPEN_PROTOCOL_TEST_PROTOCOL;
  if (Protocol == nullptr || (Interface == nullptr && !Test)) {
    return EFI_INVALID_PARAMETER;
  }
  HandleRecord *Record = Live(Handle);
  if (Record == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Only the attributes that need no record of the opener are accepted; the agent and controller
  // handles are not consulted. This return leaves *Interface untouched, while a missing protocol
  // sets it to null below.
  if (!Test && Attributes != EFI_OPEN_PROTOCOL_GET_PROTOCOL &&
      Attributes != EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL) {
    return EFI_UNSUPPORTED;
  }
  Entry *Installed = Find(*Record, *Protocol);
  if (!Test) {
    *Interface = Installed != nullptr ? Installed->Interface : nullptr;
  }
  return Installed != nullptr ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

EFI_STATUS ProtocolDatabase::LocateProtocol(const EFI_GUID *Protocol, VOID *Registration, VOID **Interface) {
  if (Protocol == nullptr || Interface == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Interface = nullptr;
  if (Registration != nullptr) {
    NotifyKey *Key = ActiveRegistration(Registration);
    HandleRecord *Owner = nullptr;
    // With a registration the search goes by its queue, and Protocol is not compared. An unknown
    // or cancelled key ends in EFI_NOT_FOUND, just like an empty queue.
    const Entry *Next = Key != nullptr ? NextPending(*Key, &Owner) : nullptr;
    if (Next == nullptr) {
      return EFI_NOT_FOUND;
    }
    // Takes the notice off the queue, so the next call moves on to the following instance. Next
    // points into the handle's protocol list, not the queue, and stays valid.
    Key->Queue.pop_front();
    *Interface = Next->Interface;
    return EFI_SUCCESS;
  }
  auto Found = Installed(*Protocol);
  if (Found.empty()) {
    return EFI_NOT_FOUND;
  }
  *Interface = Found.front().second->Interface;
  return EFI_SUCCESS;
}

EFI_STATUS ProtocolDatabase::LocateHandle(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID *Protocol,
                                          VOID *SearchKey, UINTN *BufferSize, EFI_HANDLE *Buffer) {
  if (BufferSize == nullptr || (*BufferSize > 0 && Buffer == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  std::vector<EFI_HANDLE> Found;
  NotifyKey *Key = nullptr;
  switch (SearchType) {
    case AllHandles:
      Found = Handles();
      break;
    case ByProtocol:
      if (Protocol == nullptr) {
        return EFI_INVALID_PARAMETER;
      }
      Found = HandlesWith(*Protocol);
      break;
    case ByRegisterNotify: {
      Key = ActiveRegistration(SearchKey);
      if (Key == nullptr) {
        return EFI_INVALID_PARAMETER;
      }
      HandleRecord *Owner = nullptr;
      // A registration yields at most one handle per call. The notice is only looked at here,
      // because the buffer may still prove too small.
      if (NextPending(*Key, &Owner) != nullptr) {
        Found.push_back(Owner);
      }
      break;
    }
    default:
      return EFI_INVALID_PARAMETER;
  }
  // Sizes are in bytes: 3 handles of 8 bytes need 24. A caller may pass size 0 with a null buffer
  // to learn this number.
  UINTN Needed = Found.size() * sizeof(EFI_HANDLE);
  if (Found.empty()) {
    *BufferSize = 0;
    return EFI_NOT_FOUND;
  }
  if (*BufferSize < Needed) {
    *BufferSize = Needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::copy(Found.begin(), Found.end(), Buffer);
  *BufferSize = Needed;
  // The notice is used up only once the handle has been copied out. Doing it earlier would lose
  // the handle for a caller that first asks for the size, as LocateHandleBuffer does.
  if (Key != nullptr) {
    Key->Queue.pop_front();
  }
  return EFI_SUCCESS;
}

EFI_STATUS ProtocolDatabase::LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID *Protocol,
                                                VOID *SearchKey, UINTN *NoHandles, EFI_HANDLE **Buffer) {
  if (NoHandles == nullptr || Buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *NoHandles = 0;
  *Buffer = nullptr;
  UINTN Size = 0;
  // With size 0 any match gives EFI_BUFFER_TOO_SMALL and sets Size, so every other status means
  // there is nothing to allocate for and is passed on.
  EFI_STATUS Status = LocateHandle(SearchType, Protocol, SearchKey, &Size, nullptr);
  if (Status != EFI_BUFFER_TOO_SMALL) {
    return Status;
  }
  VOID *Memory = nullptr;
  // The array comes from the emulated pool, so the caller has to release it with FreePool, and it
  // shows up in the leak report until then.
  if (EFI_ERROR(Pool_.Allocate(EfiBootServicesData, Size, &Memory))) {
    return EFI_OUT_OF_RESOURCES;
  }
  Status = LocateHandle(SearchType, Protocol, SearchKey, &Size, static_cast<EFI_HANDLE *>(Memory));
  if (EFI_ERROR(Status)) {
    Pool_.Free(Memory);
    return Status;
  }
  *NoHandles = Size / sizeof(EFI_HANDLE);
  *Buffer = static_cast<EFI_HANDLE *>(Memory);
  return EFI_SUCCESS;
}

// The handle with Protocol whose device path is the longest whole-node
// prefix of *DevicePath; *DevicePath moves past that prefix.
EFI_STATUS ProtocolDatabase::LocateDevicePath(const EFI_GUID *Protocol, EFI_DEVICE_PATH_PROTOCOL **DevicePath,
                                              EFI_HANDLE *Device) {
  if (Protocol == nullptr || DevicePath == nullptr || *DevicePath == nullptr || Device == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  std::vector<UINT8> Wanted = DevicePathBytes(*DevicePath);
  if (Wanted.empty()) {
    Faults_.Record(FaultArea::Protocols, "LocateDevicePath of a malformed device path");
    return EFI_INVALID_PARAMETER;
  }
  // Leaves out the 4-byte end node, so that a shorter path can match as a prefix: a 24-byte path
  // has 20 bytes to compare.
  std::size_t WantedBody = Wanted.size() - sizeof(EFI_DEVICE_PATH_PROTOCOL);
  HandleRecord *Best = nullptr;
  std::size_t BestBody = 0;
  for (HandleRecord *Candidate : HandlesWithRecords(*Protocol)) {
    Entry *Path = Find(*Candidate, gEfiDevicePathProtocolGuid);
    std::vector<UINT8> Bytes =
        Path != nullptr ? DevicePathBytes(static_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Path->Interface))
                        : std::vector<UINT8>{};
    if (Bytes.empty()) {
      continue;
    }
    std::size_t Body = Bytes.size() - sizeof(EFI_DEVICE_PATH_PROTOCOL);
    // Only a strictly longer match replaces the best one, so among equal lengths the earliest
    // installed protocol wins. The test for null lets a path of nothing but an end node, with a
    // body of 0 bytes, match as a last resort.
    if (Body <= WantedBody && std::equal(Bytes.begin(), Bytes.begin() + Body, Wanted.begin()) &&
        (Best == nullptr || Body > BestBody)) {
      Best = Candidate;
      BestBody = Body;
    }
  }
  if (Best == nullptr) {
    return EFI_NOT_FOUND;
  }
  *Device = Best;
  *DevicePath = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(reinterpret_cast<UINT8 *>(*DevicePath) + BestBody);
  return EFI_SUCCESS;
}

EFI_STATUS ProtocolDatabase::ProtocolsPerHandle(EFI_HANDLE Handle, EFI_GUID ***ProtocolBuffer, UINTN *Count) {
  if (ProtocolBuffer == nullptr || Count == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  HandleRecord *Record = Live(Handle);
  if (Record == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  VOID *Memory = nullptr;
  if (EFI_ERROR(Pool_.Allocate(EfiBootServicesData, Record->Protocols.size() * sizeof(EFI_GUID *), &Memory))) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_GUID **Guids = static_cast<EFI_GUID **>(Memory);
  for (std::size_t Index = 0; Index < Record->Protocols.size(); Index++) {
    // The array belongs to the caller, but the GUIDs it points to stay with the database; only the
    // array is to be freed.
    Guids[Index] = const_cast<EFI_GUID *>(Intern(Record->Protocols[Index].Guid));
  }
  *ProtocolBuffer = Guids;
  *Count = Record->Protocols.size();
  return EFI_SUCCESS;
}

EFI_STATUS ProtocolDatabase::RegisterProtocolNotify(const EFI_GUID *Protocol, EFI_EVENT Event,
                                                    VOID **Registration) {
  if (Protocol == nullptr || Registration == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // A null event cancels: *Registration is then read as the key, and it must be active and belong
  // to the same protocol.
  if (Event == nullptr) {
    NotifyKey *Key = ActiveRegistration(*Registration);
    if (Key == nullptr || !GuidEquals(Key->Protocol, *Protocol)) {
      return EFI_NOT_FOUND;
    }
    Key->Active = false;
    return EFI_SUCCESS;
  }
  if (!Events_.IsOpen(Event)) {
    return EFI_INVALID_PARAMETER;
  }
  auto Key = std::make_unique<NotifyKey>();
  Key->Protocol = *Protocol;
  Key->Event = Event;
  *Registration = Key.get();
  // The key handed out is the address of the heap object, which does not change when the vector
  // grows. Instances installed before this point are not queued.
  Registrations_.push_back(std::move(Key));
  return EFI_SUCCESS;
}

// Switches off each registration of the event, as one event may serve several. Notify skips them
// from then on and so does not signal the event for them.
void ProtocolDatabase::ForgetEvent(EFI_EVENT Event) {
  for (const auto &Key : Registrations_) {
    if (Key->Event == Event) {
      Key->Active = false;
    }
  }
}

// ---------------------------------------------------------------------------
// Inspection

bool ProtocolDatabase::IsHandle(EFI_HANDLE Handle) const { return Live(Handle) != nullptr; }

// Lists handles in creation order, unlike HandlesWith, which goes by when the protocol was
// installed.
std::vector<EFI_HANDLE> ProtocolDatabase::Handles() const {
  std::vector<EFI_HANDLE> Found;
  for (const auto &Record : Handles_) {
    if (Record->Alive) {
      Found.push_back(Record.get());
    }
  }
  return Found;
}

// Returns copies, which later installs and removals do not affect; a handle that is not live gives
// an empty list.
std::vector<InstalledProtocol> ProtocolDatabase::ProtocolsOn(EFI_HANDLE Handle) const {
  std::vector<InstalledProtocol> Found;
  if (HandleRecord *Record = Live(Handle)) {
    for (const Entry &Installed : Record->Protocols) {
      Found.push_back({Installed.Guid, Installed.Interface});
    }
  }
  return Found;
}

// A handle appears at most once, since it carries a given GUID at most once.
std::vector<ProtocolDatabase::HandleRecord *> ProtocolDatabase::HandlesWithRecords(const EFI_GUID &Protocol) const {
  std::vector<HandleRecord *> Found;
  for (const auto &[Owner, Installed] : Installed(Protocol)) {
    Found.push_back(Owner);
  }
  return Found;
}

std::vector<EFI_HANDLE> ProtocolDatabase::HandlesWith(const EFI_GUID &Protocol) const {
  std::vector<EFI_HANDLE> Found;
  for (HandleRecord *Owner : HandlesWithRecords(Protocol)) {
    Found.push_back(Owner);
  }
  return Found;
}

// Looks in ByHandle_ directly instead of using Live, so a handle keeps its number after its last
// protocol is removed.
UINT64 ProtocolDatabase::HandleNumber(EFI_HANDLE Handle) const {
  auto Found = ByHandle_.find(Handle);
  return Found == ByHandle_.end() ? 0 : Found->second->Number;
}

// An event registered twice for the protocol is listed twice, in order of registration.
std::vector<EFI_EVENT> ProtocolDatabase::NotifyEvents(const EFI_GUID &Protocol) const {
  std::vector<EFI_EVENT> Found;
  for (const auto &Key : Registrations_) {
    if (Key->Active && GuidEquals(Key->Protocol, Protocol)) {
      Found.push_back(Key->Event);
    }
  }
  return Found;
}

}  // namespace emu
