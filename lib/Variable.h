// Reading a UEFI variable into a buffer of its own size.
#pragma once

#include "platform/UefiBaseType.h"

// Reads the variable Name under Guid into a new pool buffer, stored in
// *Buffer (the caller owns it), and its size in *Size when Size is given.
// On an error status *Buffer is null and *Size is 0; an absent variable
// gives EFI_NOT_FOUND.
//
// When Attributes is given the variable's attributes are asked for with
// both calls and stored there (0 on an error). SpareBytes zero bytes
// follow the data in the buffer, past *Size, for a caller that reads the
// data as a terminated text.
EFI_STATUS VariableReadAlloc(const CHAR16 *Name, const EFI_GUID *Guid, VOID **Buffer,
                             UINTN *Size = NULL, UINT32 *Attributes = NULL, UINTN SpareBytes = 0);
