// Handing texts to the platform's information-string service.
#pragma once

#include "platform/VendorProtocols.h"
#include "sysinfo/SmbiosReader.h"

// Text as the value of ItemId; the service's status.
EFI_STATUS SetInfoText(INFO_STRING_PROTOCOL *InfoString, UINT32 ItemId, const CHAR16 *Text);

// Formats into a new zeroed buffer of Characters characters and sets it as
// the value of ItemId; EFI_OUT_OF_RESOURCES when there is no buffer.
EFI_STATUS SetFormattedInfo(INFO_STRING_PROTOCOL *InfoString, UINT32 ItemId, UINTN Characters,
                            const CHAR16 *Format, ...);

// The string that the field at Offset of Record names, as the value of
// ItemId; EFI_NOT_FOUND, and nothing set, when the string is missing.
EFI_STATUS SetSmbiosStringInfo(INFO_STRING_PROTOCOL *InfoString, UINT32 ItemId, const SMBIOS_RECORD *Record,
                               UINTN Offset);
