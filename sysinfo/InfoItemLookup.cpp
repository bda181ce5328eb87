// LookupSetupString: the form-set string that shows an information item,
// the one member of the string lookup protocol that the driver publishes.
#include "lib/HiiStrings.h"
#include "lib/Pool.h"
#include "platform/SetupProtocols.h"
#include "sysinfo/InfoItems.h"
#include "sysinfo/SystemInfo.h"

static const INFO_ITEM_ROW *FindInfoItem(UINT32 ItemId) {
  for (UINTN Index = 0; Index < INFO_ITEM_COUNT; Index++) {
    if (InfoItemTable[Index].ItemId == ItemId) {
      return &InfoItemTable[Index];
    }
  }
  return NULL;
}

// The package list of each INFO_FORM_SET_ value. A row without a form set
// (the common blank string) resolves to the driver's strings-only package
// list, which holds the strings that belong to no form set. The first list
// of the whole database could be another driver's, where that string id
// means something else entirely.
static const EFI_GUID *const InfoPackageLists[] = {
    &gSetupStringsPackageListGuid,
    &gMainFormSetGuid,
    &gAdvancedFormSetGuid,
    &gSecurityFormSetGuid,
};
static_assert(ARRAY_COUNT(InfoPackageLists) == INFO_FORM_SET_SECURITY + 1);

EFI_STATUS EFIAPI LookupSetupString(UINT32 ItemId, EFI_HII_HANDLE *HiiHandle, EFI_STRING_ID *StringId) {
  if (HiiHandle == NULL || StringId == NULL || ItemId > INFO_ITEM_ID_LIMIT) {
    return EFI_INVALID_PARAMETER;
  }
  const INFO_ITEM_ROW *Row = FindInfoItem(ItemId);
  if (Row == NULL) {
    return EFI_NOT_FOUND;
  }
  EFI_HII_HANDLE *Handles = FindHiiHandles(InfoPackageLists[Row->FormSet]);
  if (Handles == NULL) {
    return EFI_NOT_FOUND;
  }
  EFI_HII_HANDLE First = Handles[0];
  PoolFreeAndClear(&Handles);
  if (First == NULL) {
    return EFI_NOT_FOUND;
  }
  *HiiHandle = First;
  *StringId = Row->StringId;
  return EFI_SUCCESS;
}
