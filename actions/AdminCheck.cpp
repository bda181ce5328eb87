// The administrator password check and the security-defaults restore it
// guards.
#include "actions/DefaultsRequest.h"
#include "actions/PasswordAccess.h"
#include "actions/Popups.h"
#include "actions/SecurityOptions.h"
#include "lib/HiiStrings.h"
#include "lib/Memory.h"
#include "lib/Pool.h"
#include "lib/Protocol.h"
#include "lib/Variable.h"
#include "startup/Setup.h"

// Restores the security defaults behind an administrator password prompt.
// AdminCheckedSecurityRestore owns the typed password: AdminPasswordCheck may fill the buffer
// through VerifyAdministrator, RequestSetupDefaults receives it, and it is wiped and freed last.
// The audio alert protocol and its setting are kept in module state and must be prepared before
// the outcome of a verification can be signalled.
#define AUDIO_ALERT_SETTING_SIZE 2  // [0] the setting, [1] the platform offers audio alerts

MODULE_STATE static AUDIO_ALERT_PROTOCOL *AudioAlert;
MODULE_STATE static UINT8 *AudioAlertSetting;
MODULE_STATE static UINTN AudioAlertSettingSize;

EFI_STATUS ReadSmcInProgress(UINT8 *Value) {
  UINT8 Byte = 0;
  UINTN Size = sizeof(Byte);
  EFI_STATUS Status = gRT->GetVariable((CHAR16 *)u"SmcInProgress", (EFI_GUID *)&gSetupVariableGuid, NULL, &Size, &Byte);
  // An absent variable reads as 0. On other failures, such as a variable longer than one byte,
  // *Value stays untouched, so callers must test the status before using it.
  if (Status == EFI_NOT_FOUND) {
    *Value = 0;
  } else if (Status == EFI_SUCCESS) {
    *Value = Byte;
  }
  return Status;
}

EFI_STATUS PrepareAudioAlert() {
  EFI_STATUS Status = BindProtocolInterface(&gAudioAlertProtocolGuid, &AudioAlert);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // The setting is read only while no buffer is held, so a later change to the variable is not
  // noticed once it has been read.
  if (AudioAlertSetting == NULL) {
    return VariableReadAlloc(u"KQ_AudioAlert", &gSetupVariableGuid, (VOID **)&AudioAlertSetting,
                             &AudioAlertSettingSize);
  }
  return EFI_SUCCESS;
}

namespace {

// Both bytes of KQ_AudioAlert set; a shorter variable counts as off.
BOOLEAN AudioAlertsOn() {
  // The size test comes first so that bytes 0 and 1 are read only when both exist.
  return AudioAlertSettingSize >= AUDIO_ALERT_SETTING_SIZE && AudioAlertSetting[0] != 0 &&
         AudioAlertSetting[1] != 0;
}

VOID SignalVerification(BOOLEAN Accepted) {
  // Preparation has to run first, since AudioAlertsOn reads the buffer it loads. A failure here
  // only silences the signal and does not alter the verdict.
  if (EFI_ERROR(PrepareAudioAlert()) || !AudioAlertsOn()) {
    return;
  }
  if (Accepted) {
    AudioAlert->SignalAccepted();
  } else {
    AudioAlert->SignalRefused();
  }
}

VOID ShowInvalidPassword() {
  ShowMessagePopup(STRING_ID_ADMIN_PASSWORD_TITLE, FALSE, FALSE, STRING_ID_OK, 1, STRING_ID_INVALID_PASSWORD);
}

// The prompt and the verification, once an administrator password is
// known to exist.
BOOLEAN VerifyAdministrator(PASSWORD_SERVICE_PROTOCOL *Service, PASSWORD_DIALOG_PROTOCOL *Dialog, UINT64 Handle,
                            const CHAR16 *Title, const CHAR16 *Prompt, CHAR16 **Password, UINT16 *LengthBytes) {
  const CHAR16 *Prompts[1] = {Prompt};
  // Counted in characters, whereas the service and the later wipe take bytes: 8 typed characters
  // give a LengthBytes of 16.
  UINT16 Length = 0;
  EFI_STATUS Status = Dialog->ReadPassword(Title, 1, Prompts, TRUE, PASSWORD_MAX_TYPED_CHARS, &Length, Password);
  // What the dialog typed is the caller's from here on, also on failure.
  *LengthBytes = (UINT16)(Length * sizeof(CHAR16));
  if (EFI_ERROR(Status)) {
    // EFI_ABORTED alone ends without a message; other dialog errors show the same popup as a wrong
    // password.
    if (Status != EFI_ABORTED) {
      ShowInvalidPassword();
    }
    return FALSE;
  }
  const BOOLEAN Accepted = Service->VerifyPassword((UINTN)Handle, 1, 0, *Password, *LengthBytes);
  SignalVerification(Accepted);
  if (!Accepted) {
    ShowInvalidPassword();
  }
  return Accepted;
}

}  // namespace

BOOLEAN AdminPasswordCheck(CHAR16 **Password, UINT16 *LengthBytes) {
  UINT8 SmcInProgress = 0;
  if (ReadSmcInProgress(&SmcInProgress) == EFI_SUCCESS && SmcInProgress != 0) {
    return TRUE;
  }
  CHAR16 *Title = FetchHiiString(SetupStringsHiiHandle, STRING_ID_ADMIN_PASSWORD_TITLE, NULL);
  CHAR16 *Prompt = FetchHiiString(SetupStringsHiiHandle, STRING_ID_ENTER_ADMIN_PASSWORD, NULL);
  BOOLEAN Result = FALSE;
  PASSWORD_SERVICE_PROTOCOL *Service = NULL;
  PASSWORD_DIALOG_PROTOCOL *Dialog = NULL;
  if (!EFI_ERROR(LocatePasswordProtocols(&Service, &Dialog))) {
    UINT64 Handle = 0;
    UINTN Count = 0;
    if (LookupStoredPassword(Service, AdminPasswordName, &Handle, &Count) != EFI_SUCCESS || Count != 1) {
      Result = TRUE;
    } else {
      Result = VerifyAdministrator(Service, Dialog, Handle, Title, Prompt, Password, LengthBytes);
    }
  }
  PoolFreeAndClear(&Title);
  PoolFreeAndClear(&Prompt);
  return Result;
}

BOOLEAN AdminCheckedSecurityRestore() {
  // Starts as NULL because AdminPasswordCheck can return without prompting, and the cleanup below
  // relies on that to tell whether a buffer exists.
  CHAR16 *Password = NULL;
  UINT16 LengthBytes = 0;
  BOOLEAN Result = FALSE;
  if (AdminPasswordCheck(&Password, &LengthBytes)) {
    UpdateSecurityOptions(FALSE);
    // Only an exact EFI_SUCCESS counts, so a warning status also yields FALSE.
    Result = RequestSetupDefaults(SetupDefaultsRestoreSecurity, Password) == EFI_SUCCESS;
  }
  if (Password != NULL) {
    // Wiped before the free, while the buffer is still owned, and also when the password was
    // refused.
    MemZero(Password, LengthBytes);
    PoolFreeAndClear(&Password);
  }
  return Result;
}
