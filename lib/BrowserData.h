// The form browser's copy of a variable store: the values it holds for the
// store, saved or not, read and replaced through Form Browser2
// BrowserCallback. The Setup actions read a block with GetBrowserBlock
// before they edit a field and hand it back with SetBrowserBlock.
//
// Form Browser2 is located on first use and kept for the rest of the boot.
// Every failure (no Form Browser2, no values for the store, a conversion
// that fails, no memory) is reported as none or FALSE.
#pragma once

#include "platform/UefiBaseType.h"

// With Results null: the browser's results for the store (OFFSET, WIDTH and
// VALUE elements joined by "&", without routing information) in a new pool
// string that the caller frees; an empty string when the browser holds
// none. With Results given: hands them to the browser as the store's new
// values and returns Results. Null on failure.
CHAR16 *BrowserExchange(const EFI_GUID *VariableGuid, const CHAR16 *VariableName, CHAR16 *Results);

// Writes the browser's values for the store into the Size bytes of Block.
// Only the bytes that the browser's elements cover are written; callers
// zero-fill the block first.
BOOLEAN GetBrowserBlock(const EFI_GUID *VariableGuid, const CHAR16 *VariableName, UINTN Size, VOID *Block);

// Hands the Size bytes of Block to the browser as the store's values from
// offset 0.
BOOLEAN SetBrowserBlock(const EFI_GUID *VariableGuid, const CHAR16 *VariableName, UINTN Size,
                        const VOID *Block);
