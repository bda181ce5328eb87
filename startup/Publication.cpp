// The main initialisation: publishes the four form sets and the
// strings-only package list, installs the two lookup protocols, writes the
// start-up flag variables and arms the two notifications.
#include "config_access/ConfigAccess.h"
#include "content/SetupContent.h"
#include "lib/HiiPackageList.h"
#include "lib/Memory.h"
#include "lib/Pool.h"
#include "startup/Setup.h"
#include "startup/StartupFlags.h"
#include "sysinfo/SystemInfo.h"

// A vendor hardware node whose GUID is filled in per form set, and the end
// of the path.
static const UINT8 FormSetDevicePathTemplate[24] = {
    HARDWARE_DEVICE_PATH, HW_VENDOR_DP, 0x14, 0x00,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 0x04, 0x00,
};
#define FORMSET_DEVICE_PATH_GUID_OFFSET 4

// The two lookup interfaces start empty and get their functions just before
// they are installed, so that the image's data section holds no
// initialised bytes.
MODULE_STATE static SETUP_FORMSET_HANDLE_PROTOCOL FormSetHandleInterface;
MODULE_STATE static SETUP_STRING_LOOKUP_PROTOCOL StringLookupInterface;

// Publishes form set Index: its handle with device path and Config Access
// instance, then its package list.
static EFI_STATUS PublishFormSet(UINTN Index) {
  const FORMSET_TABLE_ROW *Row = &FormSetTable[Index];
  SETUP_FORMSET_PRIVATE *Record = &FormSetPrivateArray[Index];

  UINT8 *DevicePath = (UINT8 *)PoolAllocCopy(sizeof(FormSetDevicePathTemplate), FormSetDevicePathTemplate);
  if (DevicePath == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  MemMove(DevicePath + FORMSET_DEVICE_PATH_GUID_OFFSET, Row->FormSetGuid, sizeof(EFI_GUID));

  Record->Signature = SETUP_FORMSET_PRIVATE_SIGNATURE;
  Record->ConfigAccess.ExtractConfig = ExtractConfig;
  Record->ConfigAccess.RouteConfig = RouteConfig;
  Record->ConfigAccess.Callback = Callback;
  Record->FormSetGuid = *Row->FormSetGuid;

  EFI_STATUS Status = gBS->InstallMultipleProtocolInterfaces(
      &Record->DriverHandle, &gEfiDevicePathProtocolGuid, DevicePath, &gEfiHiiConfigAccessProtocolGuid,
      &Record->ConfigAccess, NULL);
  if (EFI_ERROR(Status)) {
    return Status;
  }

  Record->HiiHandle =
      RegisterPackageList(Row->FormSetGuid, Record->DriverHandle, SetupStringBlock, Row->PackageBlock, NULL);
  return Record->HiiHandle == NULL ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
}

static EFI_STATUS PublishFormSets() {
  FormSetPrivateArray =
      (SETUP_FORMSET_PRIVATE *)PoolAllocZeroed(SETUP_FORMSET_COUNT * sizeof(SETUP_FORMSET_PRIVATE));
  if (FormSetPrivateArray == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  for (UINTN Index = 0; Index < SETUP_FORMSET_COUNT; Index++) {
    EFI_STATUS Status = PublishFormSet(Index);
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS SetupMainInitialisation() {
  EFI_STATUS Status = PublishFormSets();

  SetupStringsHiiHandle = RegisterPackageList(&gSetupStringsPackageListGuid, NULL, SetupStringBlock, NULL);

  FormSetHandleInterface = {GetFormSetHiiHandle};
  StringLookupInterface = {LookupSetupString};
  EFI_HANDLE LookupHandle = NULL;
  gBS->InstallMultipleProtocolInterfaces(&LookupHandle, &gSetupFormSetHandleProtocolGuid,
                                         &FormSetHandleInterface, &gSetupStringLookupProtocolGuid,
                                         &StringLookupInterface, NULL);

  StartupFlagVariables();

  if (EFI_ERROR(Status)) {
    return Status;
  }

  ArmProtocolNotify(&gSystemInfoTriggerProtocolGuid, SystemInfoRefresh, FormSetPrivateArray, NULL);

  EFI_EVENT EndOfDxeEvent = NULL;
  return gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, EndOfDxeUpdate, NULL,
                            &gEfiEndOfDxeEventGroupGuid, &EndOfDxeEvent);
}
