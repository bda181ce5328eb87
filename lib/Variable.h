// Reading a UEFI variable into a buffer of its own size.
#pragma once

#include "platform/UefiBaseType.h"

// Reads the variable Name under Guid into a new pool buffer, stored in
// *Buffer (the caller owns it), and its size in *Size when Size is given.
// On an error status *Buffer is null and *Size is 0; an absent variable
// gives EFI_NOT_FOUND. The variable's attributes are not asked for.
EFI_STATUS VariableReadAlloc(const CHAR16 *Name, const EFI_GUID *Guid, VOID **Buffer,
                             UINTN *Size = NULL);
