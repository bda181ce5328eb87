// System information: the refresh of the information lines and the lookup
// of the form-set string that shows an information item.
#pragma once

#include "platform/HiiPackage.h"
#include "platform/UefiSpec.h"

VOID EFIAPI SystemInfoRefresh(EFI_EVENT Event, VOID *Context);
EFI_STATUS EFIAPI LookupSetupString(UINT32 ItemId, EFI_HII_HANDLE *HiiHandle, EFI_STRING_ID *StringId);
