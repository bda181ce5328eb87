// Finding a protocol's interface through the Boot Services.
#include "lib/Protocol.h"

#include "lib/DriverBindings.h"

// Both other functions look up through LocateProtocolInterface, which works on a local pointer and
// writes the caller's slot once at the end, with null on failure.
EFI_STATUS LocateProtocolInterface(const EFI_GUID *Guid, VOID **Interface) {
  VOID *Found = NULL;
  EFI_STATUS Status = gBS->LocateProtocol(Guid, NULL, &Found);
  if (!EFI_ERROR(Status) && Found == NULL) {
    Status = EFI_NOT_FOUND;
  }
  *Interface = EFI_ERROR(Status) ? NULL : Found;
  return Status;
}

EFI_STATUS BindProtocolInterface(const EFI_GUID *Guid, VOID **Slot) {
  return *Slot != NULL ? EFI_SUCCESS : LocateProtocolInterface(Guid, Slot);
}

VOID *LocateInterface(const EFI_GUID *Guid) {
  VOID *Interface = NULL;
  // The status can be dropped because a failure leaves Interface null.
  LocateProtocolInterface(Guid, &Interface);
  return Interface;
}
