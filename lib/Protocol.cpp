// Finding a protocol's interface through the Boot Services.
#include "lib/Protocol.h"

#include "lib/DriverBindings.h"

VOID *LocateInterface(const EFI_GUID *Guid) {
  VOID *Interface = NULL;
  if (EFI_ERROR(gBS->LocateProtocol(Guid, NULL, &Interface))) {
    return NULL;
  }
  return Interface;
}
