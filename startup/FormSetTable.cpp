// The form sets in the order of publication, the records that describe
// them once published, and the lookup that other drivers use.
#include "content/SetupContent.h"
#include "lib/Memory.h"
#include "startup/Setup.h"

const FORMSET_TABLE_ROW FormSetTable[SETUP_FORMSET_COUNT] = {
    {&gUefiDriversFormSetGuid, UefiDriversFormBlock},
    {&gAdvancedFormSetGuid, AdvancedFormBlock},
    {&gSecurityFormSetGuid, SecurityFormBlock},
    {&gMainFormSetGuid, MainFormBlock},
};

MODULE_STATE SETUP_FORMSET_PRIVATE *FormSetPrivateArray;
MODULE_STATE EFI_HII_HANDLE SetupStringsHiiHandle;

// The last matching record wins; a record that was never published has a
// zero GUID and no handle.
EFI_HII_HANDLE EFIAPI GetFormSetHiiHandle(const EFI_GUID *FormSetGuid) {
  EFI_HII_HANDLE Found = NULL;
  if (FormSetPrivateArray == NULL || FormSetGuid == NULL) {
    return NULL;
  }
  for (UINTN Index = 0; Index < SETUP_FORMSET_COUNT; Index++) {
    if (MemCompare(&FormSetPrivateArray[Index].FormSetGuid, FormSetGuid, sizeof(EFI_GUID)) == 0) {
      Found = FormSetPrivateArray[Index].HiiHandle;
    }
  }
  return Found;
}
