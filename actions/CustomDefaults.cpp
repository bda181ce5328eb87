// Custom defaults: the handler that saves the form browser's current
// settings of every variable store as custom defaults.
//
// Not built yet: once it has checked its context, the handler answers
// EFI_UNSUPPORTED.
#include "actions/QuestionHandlers.h"

namespace {

constexpr EFI_QUESTION_ID SaveCustomDefaultsQuestions[] = {QUESTION_ID_SAVE_CUSTOM_DEFAULTS};

}  // namespace

EFI_STATUS EFIAPI SaveCustomDefaultsAction(SETUP_CALLBACK_CONTEXT *Context) {
  if (!HandlerServes(Context, SaveCustomDefaultsQuestions)) {
    return EFI_INVALID_PARAMETER;
  }
  return EFI_UNSUPPORTED;
}
