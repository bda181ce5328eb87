// Passwords: the handlers that create, change and clear the administrator
// and the power-on password through the platform's password service and
// password dialog.
//
// The password dialogs are not built yet, so each handler, once it has
// checked its context, answers EFI_UNSUPPORTED.
#include "actions/QuestionHandlers.h"

namespace {

constexpr EFI_QUESTION_ID CreateQuestions[] = {QUESTION_ID_CREATE_ADMIN_PASSWORD,
                                               QUESTION_ID_CREATE_POWER_ON_PASSWORD};
constexpr EFI_QUESTION_ID ChangeQuestions[] = {QUESTION_ID_CHANGE_ADMIN_PASSWORD,
                                               QUESTION_ID_CHANGE_POWER_ON_PASSWORD};

}  // namespace

EFI_STATUS EFIAPI CreatePasswordAction(SETUP_CALLBACK_CONTEXT *Context) {
  if (!HandlerServes(Context, CreateQuestions)) {
    return EFI_INVALID_PARAMETER;
  }
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI ChangePasswordAction(SETUP_CALLBACK_CONTEXT *Context) {
  if (!HandlerServes(Context, ChangeQuestions)) {
    return EFI_INVALID_PARAMETER;
  }
  return EFI_UNSUPPORTED;
}
