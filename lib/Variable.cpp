// Reading a UEFI variable into a pool buffer of its own size.
#include "lib/Variable.h"

#include "lib/DriverBindings.h"
#include "lib/Memory.h"
#include "lib/Pool.h"

namespace {

// Clears what a failed read leaves behind, so that the outputs never
// describe memory that is not there.
EFI_STATUS FailRead(EFI_STATUS Status, VOID **Buffer, UINTN *Size, UINT32 *Attributes) {
  PoolFreeAndClear(Buffer);
  if (Size != NULL) {
    *Size = 0;
  }
  if (Attributes != NULL) {
    *Attributes = 0;
  }
  return Status;
}

}  // namespace

// The first call asks only for the size; the second reads the data into a
// buffer of that size and the spare bytes. A null Buffer slot is refused
// with EFI_INVALID_PARAMETER, as there would be nowhere to hand the data.
EFI_STATUS VariableReadAlloc(const CHAR16 *Name, const EFI_GUID *Guid, VOID **Buffer, UINTN *Size,
                             UINT32 *Attributes, UINTN SpareBytes) {
  if (Buffer == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *Buffer = NULL;
  FailRead(EFI_SUCCESS, Buffer, Size, Attributes);

  UINTN DataSize = 0;
  EFI_STATUS Status = gRT->GetVariable(Name, Guid, Attributes, &DataSize, NULL);
  if (Status != EFI_BUFFER_TOO_SMALL) {
    return FailRead(Status, Buffer, Size, Attributes);
  }
  if (DataSize > ~(UINTN)0 - SpareBytes) {
    return FailRead(EFI_OUT_OF_RESOURCES, Buffer, Size, Attributes);
  }
  *Buffer = PoolAlloc(DataSize + SpareBytes);
  if (*Buffer == NULL) {
    return FailRead(EFI_OUT_OF_RESOURCES, Buffer, Size, Attributes);
  }

  Status = gRT->GetVariable(Name, Guid, Attributes, &DataSize, *Buffer);
  if (EFI_ERROR(Status)) {
    return FailRead(Status, Buffer, Size, Attributes);
  }
  // The second answer can only be smaller than the first, so the spare
  // bytes after it still lie within the buffer.
  MemZero(static_cast<UINT8 *>(*Buffer) + DataSize, SpareBytes);
  if (Size != NULL) {
    *Size = DataSize;
  }
  return Status;
}
