// LookupSetupString: the form-set string that shows an information item.
//
// The item table is not built yet, so no item is known.
#include "sysinfo/SystemInfo.h"

EFI_STATUS EFIAPI LookupSetupString(UINT32 ItemId, EFI_HII_HANDLE *HiiHandle, EFI_STRING_ID *StringId) {
  return EFI_NOT_FOUND;
}
