// The Setup driver's chief header: the driver-wide service bindings (from
// lib/DriverBindings.h), the per-form-set records and the entry points of
// start-up.
#pragma once

#include "lib/DriverBindings.h"
#include "platform/DevicePath.h"
#include "platform/HiiConfigAccess.h"
#include "platform/HiiConfigRouting.h"
#include "platform/HiiDatabase.h"
#include "platform/HiiString.h"
#include "platform/SetupProtocols.h"
#include "platform/UefiSpec.h"

// ---------------------------------------------------------------------------
// One record per published form set.
#define SETUP_FORMSET_PRIVATE_SIGNATURE 0x49534D53  // "SMSI" in memory order
#define SETUP_FORMSET_COUNT 4

struct SETUP_FORMSET_PRIVATE {
  UINTN Signature;
  // Zero from the pool allocation, so InstallMultipleProtocolInterfaces creates a new handle for
  // each form set.
  EFI_HANDLE DriverHandle;
  EFI_HII_HANDLE HiiHandle;
  // Its address is installed as the protocol interface on DriverHandle, so the array has to stay
  // allocated and in place.
  EFI_HII_CONFIG_ACCESS_PROTOCOL ConfigAccess;
  EFI_GUID FormSetGuid;
};
static_assert(OFFSET_OF(SETUP_FORMSET_PRIVATE, DriverHandle) == 8);
static_assert(OFFSET_OF(SETUP_FORMSET_PRIVATE, HiiHandle) == 16);
static_assert(OFFSET_OF(SETUP_FORMSET_PRIVATE, ConfigAccess) == 24);
// ConfigAccess holds three 8-byte pointers: 24 + 24 = 48, and the 16-byte GUID ends the record at
// 64.
static_assert(OFFSET_OF(SETUP_FORMSET_PRIVATE, FormSetGuid) == 48);
static_assert(sizeof(SETUP_FORMSET_PRIVATE) == 64);

struct FORMSET_TABLE_ROW {
  const EFI_GUID *FormSetGuid;
  const UINT8 *PackageBlock;
};

extern const FORMSET_TABLE_ROW FormSetTable[SETUP_FORMSET_COUNT];
// NULL until publication allocates it; if one form set fails, the array stays and the later
// records remain zero.
extern SETUP_FORMSET_PRIVATE *FormSetPrivateArray;
extern EFI_HII_HANDLE SetupStringsHiiHandle;

// ---------------------------------------------------------------------------
// Start-up
extern "C" EFI_STATUS EFIAPI SetupDriverEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
// A form set failure is returned only after the lookup protocols and flag variables are handled;
// the two notifications are then not armed.
EFI_STATUS SetupMainInitialisation();
// Registration may be NULL; a local variable then receives the key.
EFI_STATUS ArmProtocolNotify(const EFI_GUID *ProtocolGuid, EFI_EVENT_NOTIFY NotifyFunction,
                             VOID *NotifyContext, VOID **Registration);
EFI_HII_HANDLE EFIAPI GetFormSetHiiHandle(const EFI_GUID *FormSetGuid);
