/*
 * Supplies the functions behind the UEFI boot services table and fills that table in. Most of them
 * are thin adapters: they find the current machine and pass the call to its events, pool,
 * protocols, configuration tables or images, whose status goes back to the caller. The variadic
 * services first gather their arguments into a vector, and a few small services are carried out
 * here. Services that are not emulated return EFI_UNSUPPORTED and leave their output parameters
 * alone. FillBootServices puts the functions in their slots and computes the table's checksum
 * last.
 */
#include "emulator/uefi/BootServices.h"

#include <cstdarg>
#include <cstring>
#include <vector>

#include "emulator/machine/Machine.h"
#include "emulator/runtime/NvramFile.h"

namespace emu {
namespace {

// Looked up anew on each call, because a boot service is a plain function pointer with no context
// argument. No service here keeps a machine between calls.
Machine &M() { return Machine::Current(); }

// ---------------------------------------------------------------------------
// Task priority and memory

EFI_TPL EFIAPI RaiseTpl(EFI_TPL NewTpl) { return M().Events().RaiseTpl(NewTpl); }
// By the UEFI contract, OldTpl is the level that the matching RaiseTpl returned.
VOID EFIAPI RestoreTpl(EFI_TPL OldTpl) { M().Events().RestoreTpl(OldTpl); }

// Page allocation is not emulated and the address is not written. Memory comes from AllocatePool
// instead.
EFI_STATUS EFIAPI AllocatePages(EFI_ALLOCATE_TYPE, EFI_MEMORY_TYPE, UINTN, EFI_PHYSICAL_ADDRESS *) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI FreePages(EFI_PHYSICAL_ADDRESS, UINTN) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI GetMemoryMap(UINTN *, EFI_MEMORY_DESCRIPTOR *, UINTN *, UINTN *, UINT32 *) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI AllocatePool(EFI_MEMORY_TYPE Type, UINTN Size, VOID **Buffer) {
  return M().Pool().Allocate(Type, Size, Buffer);
}
EFI_STATUS EFIAPI FreePool(VOID *Buffer) { return M().Pool().Free(Buffer); }

// ---------------------------------------------------------------------------
// Events

EFI_STATUS EFIAPI CreateEvent(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY Function, VOID *Context,
                              EFI_EVENT *Event) {
  // The null is the event group: a plain event belongs to none. CreateEventEx goes through the
  // same Create with the caller's group.
  return M().Events().Create(Type, NotifyTpl, Function, Context, nullptr, Event);
}
EFI_STATUS EFIAPI CreateEventEx(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY Function,
                                const VOID *Context, const EFI_GUID *Group, EFI_EVENT *Event) {
  return M().Events().Create(Type, NotifyTpl, Function, Context, Group, Event);
}
EFI_STATUS EFIAPI SetTimer(EFI_EVENT, EFI_TIMER_DELAY, UINT64) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI WaitForEvent(UINTN, EFI_EVENT *, UINTN *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI SignalEvent(EFI_EVENT Event) { return M().Events().Signal(Event); }
// An event may also be known to the protocol side, through RegisterProtocolNotify, so closing it
// involves both parts of the machine.
EFI_STATUS EFIAPI CloseEvent(EFI_EVENT Event) {
  EFI_STATUS Status = M().Events().Close(Event);
  // Only a close that succeeded is passed on. After a failed one the protocol side keeps what it
  // knows of the event.
  if (!EFI_ERROR(Status)) {
    M().Protocols().ForgetEvent(Event);
  }
  return Status;
}
EFI_STATUS EFIAPI CheckEvent(EFI_EVENT Event) { return M().Events().Check(Event); }

// ---------------------------------------------------------------------------
// Protocols

EFI_STATUS EFIAPI InstallProtocolInterface(EFI_HANDLE *Handle, const EFI_GUID *Protocol,
                                           EFI_INTERFACE_TYPE Type, VOID *Interface) {
  return M().Protocols().InstallProtocolInterface(Handle, Protocol, Type, Interface);
}
EFI_STATUS EFIAPI ReinstallProtocolInterface(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID *Old,
                                             VOID *New) {
  return M().Protocols().ReinstallProtocolInterface(Handle, Protocol, Old, New);
}
EFI_STATUS EFIAPI UninstallProtocolInterface(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID *Interface) {
  return M().Protocols().UninstallProtocolInterface(Handle, Protocol, Interface);
}
EFI_STATUS EFIAPI HandleProtocol(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID **Interface) {
  return M().Protocols().HandleProtocol(Handle, Protocol, Interface);
}
EFI_STATUS EFIAPI RegisterProtocolNotify(const EFI_GUID *Protocol, EFI_EVENT Event, VOID **Registration) {
  return M().Protocols().RegisterProtocolNotify(Protocol, Event, Registration);
}
// By the UEFI contract, BufferSize is in bytes, not handles, and is both input and output: a
// buffer too small yields EFI_BUFFER_TOO_SMALL and the size needed.
EFI_STATUS EFIAPI LocateHandle(EFI_LOCATE_SEARCH_TYPE Type, const EFI_GUID *Protocol, VOID *Key,
                               UINTN *BufferSize, EFI_HANDLE *Buffer) {
  return M().Protocols().LocateHandle(Type, Protocol, Key, BufferSize, Buffer);
}
EFI_STATUS EFIAPI LocateDevicePath(const EFI_GUID *Protocol, EFI_DEVICE_PATH_PROTOCOL **Path,
                                   EFI_HANDLE *Device) {
  return M().Protocols().LocateDevicePath(Protocol, Path, Device);
}
EFI_STATUS EFIAPI InstallConfigurationTable(const EFI_GUID *Guid, VOID *Table) {
  return M().Tables().InstallConfigurationTable(Guid, Table);
}
EFI_STATUS EFIAPI OpenProtocol(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID **Interface, EFI_HANDLE Agent,
                               EFI_HANDLE Controller, UINT32 Attributes) {
  return M().Protocols().OpenProtocol(Handle, Protocol, Interface, Agent, Controller, Attributes);
}
// OpenProtocol is forwarded with its agent and controller, but closing an open and listing the
// opens are not emulated, so callers get EFI_UNSUPPORTED from both.
EFI_STATUS EFIAPI CloseProtocol(EFI_HANDLE, const EFI_GUID *, EFI_HANDLE, EFI_HANDLE) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI OpenProtocolInformation(EFI_HANDLE, const EFI_GUID *, EFI_OPEN_PROTOCOL_INFORMATION_ENTRY **,
                                          UINTN *) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI ProtocolsPerHandle(EFI_HANDLE Handle, EFI_GUID ***Buffer, UINTN *Count) {
  return M().Protocols().ProtocolsPerHandle(Handle, Buffer, Count);
}
// Unlike LocateHandle, this returns a buffer made for the caller, which by the UEFI contract is
// released with FreePool. The same goes for ProtocolsPerHandle.
EFI_STATUS EFIAPI LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE Type, const EFI_GUID *Protocol, VOID *Key,
                                     UINTN *NoHandles, EFI_HANDLE **Buffer) {
  return M().Protocols().LocateHandleBuffer(Type, Protocol, Key, NoHandles, Buffer);
}
EFI_STATUS EFIAPI LocateProtocol(const EFI_GUID *Protocol, VOID *Registration, VOID **Interface) {
  return M().Protocols().LocateProtocol(Protocol, Registration, Interface);
}

// The GUID and interface pairs up to the null GUID; false when there is
// no null GUID within kMaxProtocolPairs pairs.
bool ReadPairs(va_list Args, std::vector<ProtocolPair> *Pairs) {
  // The bound is inclusive to leave a pass for the null GUID: exactly kMaxProtocolPairs pairs are
  // accepted, with the terminator read on the last pass, and one pair more returns false.
  for (unsigned Count = 0; Count <= kMaxProtocolPairs; Count++) {
    const EFI_GUID *Guid = va_arg(Args, const EFI_GUID *);
    if (Guid == nullptr) {
      return true;
    }
    // The interface is read only after a GUID that is not null, since the terminator has no
    // interface behind it and reading on would go past the arguments. A null interface does not
    // end the list.
    Pairs->push_back({Guid, va_arg(Args, VOID *)});
  }
  return false;
}

// Shared by both variadic services: it records the fault under the service's name and supplies the
// status that the service returns.
EFI_STATUS UnterminatedPairs(const char *Service) {
  M().Faults().Record(FaultArea::Protocols, std::string(Service) + " without a null GUID within " +
                                                std::to_string(kMaxProtocolPairs) + " pairs");
  return EFI_INVALID_PARAMETER;
}

// Handle is passed on as a pointer because, by the UEFI contract, a null handle behind it asks for
// a new one to be created and stored there. Uninstalling takes the handle itself.
EFI_STATUS EFIAPI InstallMultipleProtocolInterfaces(EFI_HANDLE *Handle, ...) {
  std::vector<ProtocolPair> Pairs;
  va_list Args;
  va_start(Args, Handle);
  bool Terminated = ReadPairs(Args, &Pairs);
  // Runs before the result is looked at, so that both ways out have ended the list. After
  // ReadPairs has consumed arguments, Args is good for nothing but va_end.
  va_end(Args);
  // The list is read in full before the protocols are touched, so one without an end installs
  // nothing at all.
  if (!Terminated) {
    return UnterminatedPairs("InstallMultipleProtocolInterfaces");
  }
  return M().Protocols().InstallMultiple(Handle, Pairs);
}

EFI_STATUS EFIAPI UninstallMultipleProtocolInterfaces(EFI_HANDLE Handle, ...) {
  std::vector<ProtocolPair> Pairs;
  va_list Args;
  va_start(Args, Handle);
  bool Terminated = ReadPairs(Args, &Pairs);
  va_end(Args);
  // As for installing, a list without an end is refused before any interface is removed.
  if (!Terminated) {
    return UnterminatedPairs("UninstallMultipleProtocolInterfaces");
  }
  return M().Protocols().UninstallMultiple(Handle, Pairs);
}

// ---------------------------------------------------------------------------
// Images

EFI_STATUS EFIAPI LoadImage(BOOLEAN BootPolicy, EFI_HANDLE Parent, EFI_DEVICE_PATH_PROTOCOL *Path,
                            VOID *Source, UINTN SourceSize, EFI_HANDLE *ImageHandle) {
  return M().Images().LoadImage(BootPolicy, Parent, Path, Source, SourceSize, ImageHandle);
}
EFI_STATUS EFIAPI StartImage(EFI_HANDLE ImageHandle, UINTN *ExitDataSize, CHAR16 **ExitData) {
  return M().Images().StartImage(ImageHandle, ExitDataSize, ExitData);
}
// Not emulated, so the call returns to the image, which has to be ready for that.
EFI_STATUS EFIAPI Exit(EFI_HANDLE, EFI_STATUS, UINTN, CHAR16 *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI UnloadImage(EFI_HANDLE ImageHandle) { return M().Images().UnloadImage(ImageHandle); }
EFI_STATUS EFIAPI ExitBootServices(EFI_HANDLE, UINTN) { return EFI_UNSUPPORTED; }

// ---------------------------------------------------------------------------
// Miscellaneous

EFI_STATUS EFIAPI GetNextMonotonicCount(UINT64 *Count) {
  // Tested before the count is drawn, so a refused call does not use one up.
  if (Count == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Count = M().NextMonotonicCount();
  return EFI_SUCCESS;
}
// The delay is handed to the machine, and the service reports success whatever its length.
EFI_STATUS EFIAPI Stall(UINTN Microseconds) {
  M().Stall(Microseconds);
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI SetWatchdogTimer(UINTN, UINT64, UINTN, CHAR16 *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI ConnectController(EFI_HANDLE, EFI_HANDLE *, EFI_DEVICE_PATH_PROTOCOL *, BOOLEAN) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI DisconnectController(EFI_HANDLE, EFI_HANDLE, EFI_HANDLE) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI CalculateCrc32(const VOID *Data, UINTN Size, UINT32 *Crc) {
  // An empty buffer is refused like a null pointer, and Crc is left unwritten in each case.
  if (Data == nullptr || Size == 0 || Crc == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Crc = Crc32(Data, Size);
  return EFI_SUCCESS;
}
VOID EFIAPI CopyMem(VOID *Destination, const VOID *Source, UINTN Length) {
  // The C library requires valid pointers even for a length of zero, so an empty copy skips the
  // call and may come with null pointers.
  if (Length != 0) {
    // memmove rather than memcpy, because UEFI lets the two buffers of CopyMem overlap.
    std::memmove(Destination, Source, Length);
  }
}
VOID EFIAPI SetMem(VOID *Buffer, UINTN Size, UINT8 Value) {
  if (Size != 0) {
    // The size and value change places here: SetMem takes the size first, memset the value.
    std::memset(Buffer, Value, Size);
  }
}

}  // namespace

// Overwrites the whole table, so fields without an assignment below are null or zero. The caller
// provides the storage.
void FillBootServices(EFI_BOOT_SERVICES *Table) {
  *Table = EFI_BOOT_SERVICES{};
  Table->Hdr.Signature = EFI_BOOT_SERVICES_SIGNATURE;
  Table->Hdr.Revision = EFI_2_70_SYSTEM_TABLE_REVISION;
  // Set before the checksum is made, as a UEFI table's CRC covers the number of bytes given in
  // HeaderSize.
  Table->Hdr.HeaderSize = sizeof(EFI_BOOT_SERVICES);
  Table->RaiseTPL = RaiseTpl;
  Table->RestoreTPL = RestoreTpl;
  // Services that are not emulated get a slot too: a caller then receives EFI_UNSUPPORTED, where a
  // null pointer would crash it.
  Table->AllocatePages = AllocatePages;
  Table->FreePages = FreePages;
  Table->GetMemoryMap = GetMemoryMap;
  Table->AllocatePool = AllocatePool;
  Table->FreePool = FreePool;
  Table->CreateEvent = CreateEvent;
  Table->SetTimer = SetTimer;
  Table->WaitForEvent = WaitForEvent;
  Table->SignalEvent = SignalEvent;
  Table->CloseEvent = CloseEvent;
  Table->CheckEvent = CheckEvent;
  Table->InstallProtocolInterface = InstallProtocolInterface;
  Table->ReinstallProtocolInterface = ReinstallProtocolInterface;
  Table->UninstallProtocolInterface = UninstallProtocolInterface;
  Table->HandleProtocol = HandleProtocol;
  Table->RegisterProtocolNotify = RegisterProtocolNotify;
  Table->LocateHandle = LocateHandle;
  Table->LocateDevicePath = LocateDevicePath;
  Table->InstallConfigurationTable = InstallConfigurationTable;
  Table->LoadImage = LoadImage;
  Table->StartImage = StartImage;
  Table->Exit = Exit;
  Table->UnloadImage = UnloadImage;
  Table->ExitBootServices = ExitBootServices;
  Table->GetNextMonotonicCount = GetNextMonotonicCount;
  Table->Stall = Stall;
  Table->SetWatchdogTimer = SetWatchdogTimer;
  Table->ConnectController = ConnectController;
  Table->DisconnectController = DisconnectController;
  Table->OpenProtocol = OpenProtocol;
  Table->CloseProtocol = CloseProtocol;
  Table->OpenProtocolInformation = OpenProtocolInformation;
  Table->ProtocolsPerHandle = ProtocolsPerHandle;
  Table->LocateHandleBuffer = LocateHandleBuffer;
  Table->LocateProtocol = LocateProtocol;
  Table->InstallMultipleProtocolInterfaces = InstallMultipleProtocolInterfaces;
  Table->UninstallMultipleProtocolInterfaces = UninstallMultipleProtocolInterfaces;
  Table->CalculateCrc32 = CalculateCrc32;
  Table->CopyMem = CopyMem;
  Table->SetMem = SetMem;
  Table->CreateEventEx = CreateEventEx;
  // Has to stay last: the checksum covers the function pointers as well as the header, so a field
  // assigned after it would make it stale.
  SetTableCrc(&Table->Hdr);
}

}  // namespace emu
