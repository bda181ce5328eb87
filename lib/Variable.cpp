// Reading a UEFI variable into a pool buffer of its own size.
#include "lib/Variable.h"

#include "lib/DriverBindings.h"
#include "lib/Pool.h"

// The first call asks only for the size; the second reads the data into a
// buffer of that size. A null Buffer slot is refused with
// EFI_INVALID_PARAMETER, as there would be nowhere to hand the data.
EFI_STATUS VariableReadAlloc(const CHAR16 *Name, const EFI_GUID *Guid, VOID **Buffer, UINTN *Size) {
  if (Buffer == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *Buffer = NULL;
  if (Size != NULL) {
    *Size = 0;
  }

  UINTN DataSize = 0;
  EFI_STATUS Status = gRT->GetVariable(Name, Guid, NULL, &DataSize, NULL);
  if (Status != EFI_BUFFER_TOO_SMALL) {
    return Status;
  }

  *Buffer = PoolAlloc(DataSize);
  if (*Buffer == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }

  Status = gRT->GetVariable(Name, Guid, NULL, &DataSize, *Buffer);
  if (EFI_ERROR(Status)) {
    // No buffer is left behind, and the size stays 0 with it, so that the
    // pair never describes memory that is not there.
    PoolFreeAndClear(Buffer);
    return Status;
  }
  if (Size != NULL) {
    *Size = DataSize;
  }
  return Status;
}
