// Passwords: the handlers that create, change and clear the administrator
// and the power-on password through the platform's password service and
// password dialog. Every typed password is wiped and freed before the
// handler returns, whichever way it leaves.
#include "actions/PasswordAccess.h"
#include "actions/PasswordPolicyBox.h"
#include "actions/Popups.h"
#include "actions/QuestionHandlers.h"
#include "config_access/SecurityOptionsPending.h"
#include "lib/BrowserData.h"
#include "lib/HiiStrings.h"
#include "lib/Memory.h"
#include "lib/Pool.h"
#include "lib/SmmChannel.h"
#include "startup/Setup.h"

namespace {

#define STRING_ID_POWER_ON_PASSWORD_TITLE 980
#define STRING_ID_CHANGE_ADMIN_PASSWORD_TITLE 982
#define STRING_ID_CHANGE_POWER_ON_PASSWORD_TITLE 984
#define STRING_ID_ENTER_POWER_ON_PASSWORD 986
#define STRING_ID_CONFIRM_PASSWORD 987
#define STRING_ID_PASSWORDS_DIFFER 988
#define STRING_ID_PASSWORD_EMPTY 989
#define STRING_ID_OLD_PASSWORD 990
#define STRING_ID_NEW_PASSWORD 991
#define STRING_ID_JUMPER_TITLE 1134
#define STRING_ID_JUMPER_CONFIRM 1135
#define STRING_ID_JUMPER_REMOVED 1131
#define STRING_ID_JUMPER_REPLACE 1132
#define STRING_ID_JUMPER_BLANK 1133

#define SECURITY_OPTIONS_SIZE 16
#define SECURITY_OPTIONS_JUMPER_POLICY 11  // 1 Honor, 0 Ignore
#define JUMPER_POLICY_HONOR 1

constexpr EFI_QUESTION_ID CreateQuestions[] = {QUESTION_ID_CREATE_ADMIN_PASSWORD,
                                               QUESTION_ID_CREATE_POWER_ON_PASSWORD};
constexpr EFI_QUESTION_ID ChangeQuestions[] = {QUESTION_ID_CHANGE_ADMIN_PASSWORD,
                                               QUESTION_ID_CHANGE_POWER_ON_PASSWORD};

// The texts of each password's dialogs.
struct PASSWORD_TEXTS {
  const CHAR16 *Name;
  EFI_STRING_ID CreateTitle;
  EFI_STRING_ID CreatePrompt;
  EFI_STRING_ID ChangeTitle;
};

const PASSWORD_TEXTS AdminTexts = {AdminPasswordName, STRING_ID_ADMIN_PASSWORD_TITLE, STRING_ID_ENTER_ADMIN_PASSWORD,
                                   STRING_ID_CHANGE_ADMIN_PASSWORD_TITLE};
const PASSWORD_TEXTS PowerOnTexts = {PowerOnPasswordName, STRING_ID_POWER_ON_PASSWORD_TITLE,
                                     STRING_ID_ENTER_POWER_ON_PASSWORD, STRING_ID_CHANGE_POWER_ON_PASSWORD_TITLE};

VOID ShowPasswordBox(EFI_STRING_ID TitleId, EFI_STRING_ID LineId) {
  ShowMessagePopup(TitleId, FALSE, FALSE, STRING_ID_OK, 1, LineId);
}

// Exact comparison of two typed passwords.
BOOLEAN SamePassword(const TYPED_PASSWORD *First, const TYPED_PASSWORD *Second) {
  return First->Length == Second->Length &&
         MemCompare(First->Text, Second->Text, (UINTN)First->Length * sizeof(CHAR16)) == 0;
}

// Locates the service and the dialog and checks that the store takes
// changes.
EFI_STATUS PreparePasswordChange(PASSWORD_SERVICE_PROTOCOL **Service, PASSWORD_DIALOG_PROTOCOL **Dialog) {
  EFI_STATUS Status = LocatePasswordProtocols(Service, Dialog);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = (*Service)->CheckWritable();
  return (Status == EFI_SUCCESS || Status == EFI_ALREADY_STARTED) ? EFI_SUCCESS : EFI_WRITE_PROTECTED;
}

// Reads the new password and its confirmation; stops at the first failure.
EFI_STATUS ReadNewPasswordTwice(PASSWORD_DIALOG_PROTOCOL *Dialog, const CHAR16 *Title, EFI_STRING_ID PromptId,
                                TYPED_PASSWORD *New, TYPED_PASSWORD *Confirm) {
  EFI_STATUS Status = ReadTypedPassword(Dialog, Title, PromptId, New);
  if (!EFI_ERROR(Status)) {
    Status = ReadTypedPassword(Dialog, Title, STRING_ID_CONFIRM_PASSWORD, Confirm);
  }
  return Status;
}

// The two entries of a new password checked and handed to the service.
EFI_STATUS SetCheckedPassword(PASSWORD_SERVICE_PROTOCOL *Service, PASSWORD_DIALOG_PROTOCOL *Dialog,
                              const PASSWORD_TEXTS &Texts, const TYPED_PASSWORD *New,
                              const TYPED_PASSWORD *Confirm) {
  if (TypedPasswordIsEmpty(New) || TypedPasswordIsEmpty(Confirm)) {
    ShowPasswordBox(Texts.CreateTitle, STRING_ID_PASSWORD_EMPTY);
    return EFI_SUCCESS;
  }
  if (!SamePassword(New, Confirm)) {
    ShowPasswordBox(Texts.CreateTitle, STRING_ID_PASSWORDS_DIFFER);
    return EFI_SUCCESS;
  }
  UINT64 Handle = 0xFFFFFFFF;
  const EFI_STATUS Status = Service->SetPassword(Texts.Name, New->Text, &Handle);
  if (Status == EFI_SECURITY_VIOLATION) {
    ShowPasswordPolicy(Dialog);
  } else if (Status == EFI_SUCCESS) {
    SecurityOptionsPending = 1;
    NotifyPasswordPresence(Texts.Name, TRUE);
  }
  return Status;
}

// Reads the new password twice and sets it; both entries are wiped on
// every path.
EFI_STATUS StoreNewPassword(PASSWORD_SERVICE_PROTOCOL *Service, PASSWORD_DIALOG_PROTOCOL *Dialog,
                            const PASSWORD_TEXTS &Texts, const CHAR16 *Title) {
  TYPED_PASSWORD New = {};
  TYPED_PASSWORD Confirm = {};
  EFI_STATUS Status = ReadNewPasswordTwice(Dialog, Title, Texts.CreatePrompt, &New, &Confirm);
  if (!EFI_ERROR(Status)) {
    Status = SetCheckedPassword(Service, Dialog, Texts, &New, &Confirm);
  }
  WipeTypedPassword(&New);
  WipeTypedPassword(&Confirm);
  return Status;
}

// A new password is only set while none is stored.
EFI_STATUS CreateWhenAbsent(PASSWORD_SERVICE_PROTOCOL *Service, PASSWORD_DIALOG_PROTOCOL *Dialog,
                            const PASSWORD_TEXTS &Texts, const CHAR16 *Title) {
  UINT64 Handle = 0;
  UINTN Count = 0;
  const EFI_STATUS Status = LookupStoredPassword(Service, Texts.Name, &Handle, &Count);
  if (Status != EFI_NOT_FOUND || Count != 0) {
    return EFI_ALREADY_STARTED;
  }
  return StoreNewPassword(Service, Dialog, Texts, Title);
}

// The new entries of a change, once the old password has been verified:
// both empty clears the password, otherwise they must agree.
EFI_STATUS ApplyNewEntries(PASSWORD_SERVICE_PROTOCOL *Service, PASSWORD_DIALOG_PROTOCOL *Dialog,
                           const PASSWORD_TEXTS &Texts, UINT64 Handle, const TYPED_PASSWORD *Old,
                           const TYPED_PASSWORD *New, const TYPED_PASSWORD *Confirm) {
  if (TypedPasswordIsEmpty(New) && TypedPasswordIsEmpty(Confirm)) {
    if (Service->ClearPassword((UINTN)Handle)) {
      SecurityOptionsPending = 1;
      NotifyPasswordPresence(Texts.Name, FALSE);
    }
    return EFI_SUCCESS;
  }
  if (TypedPasswordIsEmpty(New) || TypedPasswordIsEmpty(Confirm) || !SamePassword(New, Confirm)) {
    ShowPasswordBox(Texts.ChangeTitle, STRING_ID_PASSWORDS_DIFFER);
    return EFI_SUCCESS;
  }
  const EFI_STATUS Status = Service->ChangePassword((UINTN)Handle, 1, Old->Text, New->Text);
  if (Status == EFI_SECURITY_VIOLATION) {
    ShowPasswordPolicy(Dialog);
  } else if (Status == EFI_ACCESS_DENIED) {
    ShowPasswordBox(Texts.ChangeTitle, STRING_ID_INVALID_PASSWORD);
  } else {
    SecurityOptionsPending = 1;  // anything but a refusal counts as done
  }
  return Status;
}

// Reads the new password twice and applies it; both entries are wiped on
// every path.
EFI_STATUS ReplacePassword(PASSWORD_SERVICE_PROTOCOL *Service, PASSWORD_DIALOG_PROTOCOL *Dialog,
                           const PASSWORD_TEXTS &Texts, const CHAR16 *Title, UINT64 Handle,
                           const TYPED_PASSWORD *Old) {
  TYPED_PASSWORD New = {};
  TYPED_PASSWORD Confirm = {};
  EFI_STATUS Status = ReadNewPasswordTwice(Dialog, Title, STRING_ID_NEW_PASSWORD, &New, &Confirm);
  if (!EFI_ERROR(Status)) {
    Status = ApplyNewEntries(Service, Dialog, Texts, Handle, Old, &New, &Confirm);
  }
  WipeTypedPassword(&New);
  WipeTypedPassword(&Confirm);
  return Status;
}

// The stored password looked up and the old entry verified, then the new
// entries read and applied.
EFI_STATUS VerifyThenReplace(PASSWORD_SERVICE_PROTOCOL *Service, PASSWORD_DIALOG_PROTOCOL *Dialog,
                             const PASSWORD_TEXTS &Texts, const CHAR16 *Title, const TYPED_PASSWORD *Old) {
  UINT64 Handle = 0;
  UINTN Count = 0;
  const EFI_STATUS Status = LookupStoredPassword(Service, Texts.Name, &Handle, &Count);
  if (Status != EFI_SUCCESS) {
    return Status;
  }
  if (Count != 1 ||
      !Service->VerifyPassword((UINTN)Handle, 1, 0, Old->Text, (UINTN)Old->Length * sizeof(CHAR16))) {
    ShowPasswordBox(Texts.ChangeTitle, STRING_ID_INVALID_PASSWORD);
    return EFI_SUCCESS;
  }
  return ReplacePassword(Service, Dialog, Texts, Title, Handle, Old);
}

// Reads the old password and goes on with it; it is wiped on every path.
EFI_STATUS ChangeWithOldPassword(PASSWORD_SERVICE_PROTOCOL *Service, PASSWORD_DIALOG_PROTOCOL *Dialog,
                                 const PASSWORD_TEXTS &Texts, const CHAR16 *Title) {
  TYPED_PASSWORD Old = {};
  EFI_STATUS Status = ReadTypedPassword(Dialog, Title, STRING_ID_OLD_PASSWORD, &Old);
  if (!EFI_ERROR(Status)) {
    Status = VerifyThenReplace(Service, Dialog, Texts, Title, &Old);
  }
  WipeTypedPassword(&Old);
  return Status;
}

// What a create or a change does once the service and the dialog are found
// and its title is fetched.
using PASSWORD_STEP = EFI_STATUS (*)(PASSWORD_SERVICE_PROTOCOL *Service, PASSWORD_DIALOG_PROTOCOL *Dialog,
                                     const PASSWORD_TEXTS &Texts, const CHAR16 *Title);

// The frame of both dialogs: the protocols located, the title fetched
// under TitleId, the step run and the title freed again.
EFI_STATUS RunPasswordStep(const PASSWORD_TEXTS &Texts, EFI_STRING_ID TitleId, PASSWORD_STEP Step) {
  PASSWORD_SERVICE_PROTOCOL *Service = NULL;
  PASSWORD_DIALOG_PROTOCOL *Dialog = NULL;
  EFI_STATUS Status = PreparePasswordChange(&Service, &Dialog);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  CHAR16 *Title = FetchHiiStringWithFallback(SetupStringsHiiHandle, TitleId);
  Status = Step(Service, Dialog, Texts, Title);
  PoolFreeAndClear(&Title);
  return Status;
}

// Refuses, with the jumper box, to set a password while the clear-password
// jumper is reported removed and the policy honours it. The SMM query is
// sent even when the browser's options cannot be read.
EFI_STATUS ClearPasswordJumperCheck() {
  UINT8 Options[SECURITY_OPTIONS_SIZE];
  MemZero(Options, sizeof(Options));
  const BOOLEAN OptionsRead = GetBrowserBlock(&gSetupVariableGuid, u"KQ_SecurityOptions", sizeof(Options), Options);
  SMM_PLATFORM_QUERY Query = {SMM_QUERY_PASSWORD_JUMPER, 0};
  SmmPlatformQuery(&Query);
  if (OptionsRead && Query.Answer != 0 && Options[SECURITY_OPTIONS_JUMPER_POLICY] == JUMPER_POLICY_HONOR) {
    ShowMessagePopup(STRING_ID_JUMPER_TITLE, FALSE, FALSE, STRING_ID_JUMPER_CONFIRM, 3, STRING_ID_JUMPER_REMOVED,
                     STRING_ID_JUMPER_REPLACE, STRING_ID_JUMPER_BLANK);
    return EFI_INVALID_PARAMETER;
  }
  return OptionsRead ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
}

}  // namespace

EFI_STATUS EFIAPI CreatePasswordAction(SETUP_CALLBACK_CONTEXT *Context) {
  if (!HandlerServes(Context, CreateQuestions)) {
    return EFI_INVALID_PARAMETER;
  }
  if (ClearPasswordJumperCheck() != EFI_SUCCESS) {
    return EFI_INVALID_PARAMETER;
  }
  const PASSWORD_TEXTS &Texts = Context->QuestionId == QUESTION_ID_CREATE_ADMIN_PASSWORD ? AdminTexts : PowerOnTexts;
  return RunPasswordStep(Texts, Texts.CreateTitle, CreateWhenAbsent);
}

EFI_STATUS EFIAPI ChangePasswordAction(SETUP_CALLBACK_CONTEXT *Context) {
  if (!HandlerServes(Context, ChangeQuestions)) {
    return EFI_INVALID_PARAMETER;
  }
  const PASSWORD_TEXTS &Texts = Context->QuestionId == QUESTION_ID_CHANGE_ADMIN_PASSWORD ? AdminTexts : PowerOnTexts;
  return RunPasswordStep(Texts, Texts.ChangeTitle, ChangeWithOldPassword);
}
