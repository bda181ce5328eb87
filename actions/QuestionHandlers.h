// The question handlers behind the interactive questions of the Setup
// forms, and the ids of the questions they serve. The callback dispatcher
// registers them with the platform's handler registry by question id.
//
// Every handler first checks that it has a context and that the context's
// QuestionId is one of its own ids, and otherwise returns
// EFI_INVALID_PARAMETER without doing anything. No handler looks at the
// context's Action, Type, Value or ActionRequest.
#pragma once

#include "config_access/ConfigAccess.h"

// ---------------------------------------------------------------------------
// Question ids, by form set.

// Main
#define QUESTION_ID_SYSTEM_DIAGNOSTICS 0x1001
#define QUESTION_ID_LOCAL_MEDIA_UPDATE 0x1002
#define QUESTION_ID_SAVE_CUSTOM_DEFAULTS 0x1003
#define QUESTION_ID_APPLY_CUSTOM_DEFAULTS 0x1004
#define QUESTION_ID_APPLY_FACTORY_DEFAULTS 0x1005
#define QUESTION_ID_IGNORE_CHANGES 0x1006
#define QUESTION_ID_SAVE_CHANGES 0x1007
#define QUESTION_ID_FEATURE_BYTE 0x1008
#define QUESTION_ID_BUILD_ID 0x1009
#define QUESTION_ID_SERIAL_NUMBER 0x100A
#define QUESTION_ID_SKU_NUMBER 0x100B
#define QUESTION_ID_PRODUCT_FAMILY 0x100C
#define QUESTION_ID_BOARD_CT_NUMBER 0x100D
#define QUESTION_ID_PRODUCT_NAME 0x100E
#define QUESTION_ID_ASSET_TRACKING_NUMBER 0x2000
#define QUESTION_ID_OWNERSHIP_TAG 0x2005

// Security
#define QUESTION_ID_CHANGE_POWER_ON_PASSWORD 0x2014
#define QUESTION_ID_CHANGE_ADMIN_PASSWORD 0x2015
#define QUESTION_ID_RESTORE_SECURITY_DEFAULTS 0x201C
#define QUESTION_ID_RESTORE_SECURITY_DEFAULTS_YES 0x201D
#define QUESTION_ID_CREATE_ADMIN_PASSWORD 0x2027
#define QUESTION_ID_CREATE_POWER_ON_PASSWORD 0x2028

// Advanced
#define QUESTION_ID_OPTION_ROM_POLICY 0x3001
#define QUESTION_ID_FAST_BOOT 0x3002

// UEFI Drivers
#define QUESTION_ID_OPTION_ROM_MANAGEMENT 0xF001

// TRUE when Context is present and asks for one of Ids: the test that
// opens every handler.
template <UINTN Count>
inline BOOLEAN HandlerServes(const SETUP_CALLBACK_CONTEXT *Context, const EFI_QUESTION_ID (&Ids)[Count]) {
  if (Context == NULL) {
    return FALSE;
  }
  const EFI_QUESTION_ID Asked = Context->QuestionId;
  for (UINTN Index = 0; Index < Count; Index++) {
    if (Ids[Index] == Asked) {
      return TRUE;
    }
  }
  return FALSE;
}

// ---------------------------------------------------------------------------
// Restart, CMOS and launch actions (ExitActions.cpp, LaunchActions.cpp,
// CmosActions.cpp).

// 0x1001: launches the diagnostics application in the largest graphics
// mode and restores 1024 x 768 afterwards.
EFI_STATUS EFIAPI SystemDiagnosticsAction(SETUP_CALLBACK_CONTEXT *Context);

// 0x1002: starts the platform's firmware update from local media.
EFI_STATUS EFIAPI LocalMediaUpdateAction(SETUP_CALLBACK_CONTEXT *Context);

// 0x1004: applies the custom defaults and restarts.
EFI_STATUS EFIAPI ApplyCustomDefaultsAction(SETUP_CALLBACK_CONTEXT *Context);

// 0x1005: applies the factory defaults and restarts.
EFI_STATUS EFIAPI ApplyFactoryDefaultsAction(SETUP_CALLBACK_CONTEXT *Context);

// 0x1006: drops the pending password changes and restarts.
EFI_STATUS EFIAPI IgnoreChangesAction(SETUP_CALLBACK_CONTEXT *Context);

// 0x1007: asks the platform's exit service and restarts when it agrees.
EFI_STATUS EFIAPI SaveChangesAction(SETUP_CALLBACK_CONTEXT *Context);

// 0x201C, 0x201D: after the administrator check, restores the security
// settings to their factory defaults and restarts.
EFI_STATUS EFIAPI RestoreSecurityDefaultsAction(SETUP_CALLBACK_CONTEXT *Context);

// 0x3001: clears the Fast Boot note in extended CMOS.
EFI_STATUS EFIAPI OptionRomPolicyAction(SETUP_CALLBACK_CONTEXT *Context);

// 0x3002: copies the browser's Fast Boot value into extended CMOS.
EFI_STATUS EFIAPI FastBootAction(SETUP_CALLBACK_CONTEXT *Context);

// 0xF001: leaves the option ROM notes in extended CMOS and restarts when
// the platform's exit service agrees.
EFI_STATUS EFIAPI OptionRomManagementAction(SETUP_CALLBACK_CONTEXT *Context);

// ---------------------------------------------------------------------------
// Custom defaults (CustomDefaults.cpp).

// 0x1003: saves the browser's current settings as custom defaults.
EFI_STATUS EFIAPI SaveCustomDefaultsAction(SETUP_CALLBACK_CONTEXT *Context);

// ---------------------------------------------------------------------------
// Identity records (IdentityRecords.cpp).

// 0x2000, 0x2005: edits the asset tracking number or the ownership tag.
EFI_STATUS EFIAPI EditSystemIdField(SETUP_CALLBACK_CONTEXT *Context);

// 0x1008: edits the feature byte string and submits it to SMM.
EFI_STATUS EFIAPI EditFeatureByte(SETUP_CALLBACK_CONTEXT *Context);

// 0x1009 to 0x100E: edits the build id or a field of the machine-unique
// data.
EFI_STATUS EFIAPI EditIdentityField(SETUP_CALLBACK_CONTEXT *Context);

// ---------------------------------------------------------------------------
// Passwords (PasswordActions.cpp).

// 0x2027, 0x2028: after the clear-password jumper check, creates the
// administrator or the power-on password.
EFI_STATUS EFIAPI CreatePasswordAction(SETUP_CALLBACK_CONTEXT *Context);

// 0x2015, 0x2014: changes or clears the administrator or the power-on
// password.
EFI_STATUS EFIAPI ChangePasswordAction(SETUP_CALLBACK_CONTEXT *Context);
