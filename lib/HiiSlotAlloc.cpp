// A zeroed buffer for a pointer slot that must still be empty.
#include "lib/HiiStrings.h"
#include "lib/Pool.h"

// A null slot is refused like a full one: there is nowhere to put the
// buffer.
EFI_STATUS AllocIntoEmptySlot(VOID **Slot, UINTN Size) {
  if (Slot == NULL || *Slot != NULL || Size == 0) {
    return EFI_INVALID_PARAMETER;
  }
  *Slot = PoolAllocZeroed(Size);
  return *Slot == NULL ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
}
