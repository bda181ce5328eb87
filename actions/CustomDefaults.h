// Saving the browser's current settings as custom defaults.
#pragma once

#include "platform/UefiBaseType.h"

// Writes "<store>_CUSTOM_BS" (EFI_VARIABLE_BOOTSERVICE_ACCESS alone) with
// the browser's current bytes of every store that the forms of the HII
// database declare, then calls the defaults service's SaveCustomDefaults.
VOID WriteCustomDefaultsCopies(VOID);

// A new pool string: Name followed by "_CUSTOM_BS", in a buffer of
// NameBytes + SuffixBytes bytes (each counting its terminator); null when
// it does not fit or cannot be allocated.
CHAR16 *MakeCustomDefaultsName(const CHAR16 *Name, UINTN NameBytes, UINTN SuffixBytes);
