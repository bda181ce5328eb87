// Exit actions: the handlers behind the exit choices of the Main form set
// and the security-defaults restore, most of which end in a cold restart.
//
// The defaults service, the exit service and the administrator check that
// these handlers rely on are not built yet, so each handler, once it has
// checked its context, answers EFI_UNSUPPORTED.
#include "actions/QuestionHandlers.h"

namespace {

constexpr EFI_QUESTION_ID ApplyCustomQuestions[] = {QUESTION_ID_APPLY_CUSTOM_DEFAULTS};
constexpr EFI_QUESTION_ID ApplyFactoryQuestions[] = {QUESTION_ID_APPLY_FACTORY_DEFAULTS};
constexpr EFI_QUESTION_ID IgnoreChangesQuestions[] = {QUESTION_ID_IGNORE_CHANGES};
constexpr EFI_QUESTION_ID SaveChangesQuestions[] = {QUESTION_ID_SAVE_CHANGES};
constexpr EFI_QUESTION_ID RestoreSecurityQuestions[] = {QUESTION_ID_RESTORE_SECURITY_DEFAULTS,
                                                        QUESTION_ID_RESTORE_SECURITY_DEFAULTS_YES};

}  // namespace

EFI_STATUS EFIAPI ApplyCustomDefaultsAction(SETUP_CALLBACK_CONTEXT *Context) {
  if (!HandlerServes(Context, ApplyCustomQuestions)) {
    return EFI_INVALID_PARAMETER;
  }
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI ApplyFactoryDefaultsAction(SETUP_CALLBACK_CONTEXT *Context) {
  if (!HandlerServes(Context, ApplyFactoryQuestions)) {
    return EFI_INVALID_PARAMETER;
  }
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI IgnoreChangesAction(SETUP_CALLBACK_CONTEXT *Context) {
  if (!HandlerServes(Context, IgnoreChangesQuestions)) {
    return EFI_INVALID_PARAMETER;
  }
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI SaveChangesAction(SETUP_CALLBACK_CONTEXT *Context) {
  if (!HandlerServes(Context, SaveChangesQuestions)) {
    return EFI_INVALID_PARAMETER;
  }
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI RestoreSecurityDefaultsAction(SETUP_CALLBACK_CONTEXT *Context) {
  if (!HandlerServes(Context, RestoreSecurityQuestions)) {
    return EFI_INVALID_PARAMETER;
  }
  return EFI_UNSUPPORTED;
}
