// The identity records FactoryConfig and BuildId: the form browser saves
// them through RouteConfig like any store, but the platform's SMM handler
// for identity data stores them, not the variable store.
#pragma once

#include "platform/UefiBaseType.h"

// TRUE when Name (exact comparison) is one of the identity records.
BOOLEAN IsIdentityStore(const CHAR16 *Name);

// Sends Text, the record's new contents as a NUL-terminated UCS-2 text, to
// the SMM handler with the command that stores the record Name. After a
// FactoryConfig, whatever the handler answered, the browser's copies of
// TpmOptions and KqCpr are replaced by the variables as they are now
// stored, as the handler may have changed them. Returns the handler's
// status (EFI_INVALID_PARAMETER when no handler answered), or
// EFI_INVALID_PARAMETER when Name is not an identity record.
EFI_STATUS SaveIdentityStore(const CHAR16 *Name, const CHAR16 *Text);
