// Launch actions: the handlers that start the diagnostics application and
// the platform's firmware update from local media.
//
// Not built yet: each handler, once it has checked its context, answers
// EFI_UNSUPPORTED.
#include "actions/QuestionHandlers.h"

namespace {

constexpr EFI_QUESTION_ID DiagnosticsQuestions[] = {QUESTION_ID_SYSTEM_DIAGNOSTICS};
constexpr EFI_QUESTION_ID LocalMediaQuestions[] = {QUESTION_ID_LOCAL_MEDIA_UPDATE};

}  // namespace

EFI_STATUS EFIAPI SystemDiagnosticsAction(SETUP_CALLBACK_CONTEXT *Context) {
  if (!HandlerServes(Context, DiagnosticsQuestions)) {
    return EFI_INVALID_PARAMETER;
  }
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI LocalMediaUpdateAction(SETUP_CALLBACK_CONTEXT *Context) {
  if (!HandlerServes(Context, LocalMediaQuestions)) {
    return EFI_INVALID_PARAMETER;
  }
  return EFI_UNSUPPORTED;
}
