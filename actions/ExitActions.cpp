// Exit actions: the handlers behind the exit choices of the Main form set
// and the security-defaults restore, most of which end in a cold restart.
// When the restart comes back (the platform refused it), each handler
// returns what it would have returned without one.
#include "actions/ColdRestart.h"
#include "actions/DefaultsRequest.h"
#include "actions/QuestionHandlers.h"
#include "actions/SecurityOptions.h"
#include "lib/Protocol.h"
#include "platform/VendorProtocols.h"

namespace {

constexpr EFI_QUESTION_ID ApplyCustomQuestions[] = {QUESTION_ID_APPLY_CUSTOM_DEFAULTS};
constexpr EFI_QUESTION_ID ApplyFactoryQuestions[] = {QUESTION_ID_APPLY_FACTORY_DEFAULTS};
constexpr EFI_QUESTION_ID IgnoreChangesQuestions[] = {QUESTION_ID_IGNORE_CHANGES};
constexpr EFI_QUESTION_ID SaveChangesQuestions[] = {QUESTION_ID_SAVE_CHANGES};
constexpr EFI_QUESTION_ID RestoreSecurityQuestions[] = {QUESTION_ID_RESTORE_SECURITY_DEFAULTS,
                                                        QUESTION_ID_RESTORE_SECURITY_DEFAULTS_YES};

}  // namespace

// The defaults service's answer does not matter: the restart comes
// whether it applied anything or is not there at all.
EFI_STATUS EFIAPI ApplyCustomDefaultsAction(SETUP_CALLBACK_CONTEXT *Context) {
  if (!HandlerServes(Context, ApplyCustomQuestions)) {
    return EFI_INVALID_PARAMETER;
  }
  RequestSetupDefaults(SetupDefaultsApplyCustom, NULL);
  ColdRestart();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ApplyFactoryDefaultsAction(SETUP_CALLBACK_CONTEXT *Context) {
  if (!HandlerServes(Context, ApplyFactoryQuestions)) {
    return EFI_INVALID_PARAMETER;
  }
  RequestSetupDefaults(SetupDefaultsApplyFactory, NULL);
  ColdRestart();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI IgnoreChangesAction(SETUP_CALLBACK_CONTEXT *Context) {
  if (!HandlerServes(Context, IgnoreChangesQuestions)) {
    return EFI_INVALID_PARAMETER;
  }
  UpdateSecurityOptions(FALSE);
  ColdRestart();
  return EFI_SUCCESS;
}

// Only the low byte of the exit service's answer counts.
EFI_STATUS EFIAPI SaveChangesAction(SETUP_CALLBACK_CONTEXT *Context) {
  if (!HandlerServes(Context, SaveChangesQuestions)) {
    return EFI_INVALID_PARAMETER;
  }
  EXIT_ACTION_PROTOCOL *Exit = (EXIT_ACTION_PROTOCOL *)LocateInterface(&gExitActionProtocolGuid);
  if (Exit != NULL && (UINT8)Exit->SaveAndExit(Exit) != 0) {
    ColdRestart();
  }
  return EFI_SUCCESS;
}

// The administrator check and the restore are AdminCheckedSecurityRestore's;
// only a restore that took place restarts.
EFI_STATUS EFIAPI RestoreSecurityDefaultsAction(SETUP_CALLBACK_CONTEXT *Context) {
  if (!HandlerServes(Context, RestoreSecurityQuestions)) {
    return EFI_INVALID_PARAMETER;
  }
  if (AdminCheckedSecurityRestore()) {
    ColdRestart();
  }
  return EFI_SUCCESS;
}
