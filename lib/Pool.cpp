// Boot-services pool allocation and release.
#include "lib/Pool.h"

#include "lib/DriverBindings.h"
#include "lib/Memory.h"

VOID *PoolAlloc(UINTN Size) {
  VOID *Buffer = NULL;
  EFI_STATUS Status = gBS->AllocatePool(EfiBootServicesData, Size, &Buffer);
  if (EFI_ERROR(Status)) {
    return NULL;
  }
  return Buffer;
}

VOID *PoolAllocZeroed(UINTN Size) {
  VOID *Buffer = PoolAlloc(Size);
  if (Buffer != NULL) {
    MemZero(Buffer, Size);
  }
  return Buffer;
}

// A null Source with bytes to copy gives null without allocating: there is
// nothing that could be copied, and reading through null would fault.
VOID *PoolAllocCopy(UINTN Size, const VOID *Source) {
  if (Source == NULL && Size != 0) {
    return NULL;
  }
  VOID *Buffer = PoolAlloc(Size);
  if (Buffer != NULL && Size != 0) {
    MemMove(Buffer, Source, Size);
  }
  return Buffer;
}

// Kept out of line: nearly every procedure of the driver releases buffers,
// and a copy of the check and the FreePool call at each of those places
// costs the image far more than one call each.
__attribute__((noinline)) VOID PoolFreeAndClear(VOID **Slot) {
  if (Slot == NULL || *Slot == NULL) {
    return;
  }
  gBS->FreePool(*Slot);
  *Slot = NULL;
}
