// CMOS actions: the handlers that leave Fast Boot and option ROM notes for
// the next boot in extended CMOS.
//
// The extended CMOS access is not built yet, so each handler, once it has
// checked its context, answers EFI_UNSUPPORTED.
#include "actions/QuestionHandlers.h"

namespace {

constexpr EFI_QUESTION_ID OptionRomPolicyQuestions[] = {QUESTION_ID_OPTION_ROM_POLICY};
constexpr EFI_QUESTION_ID FastBootQuestions[] = {QUESTION_ID_FAST_BOOT};
constexpr EFI_QUESTION_ID OptionRomManagementQuestions[] = {QUESTION_ID_OPTION_ROM_MANAGEMENT};

}  // namespace

EFI_STATUS EFIAPI OptionRomPolicyAction(SETUP_CALLBACK_CONTEXT *Context) {
  if (!HandlerServes(Context, OptionRomPolicyQuestions)) {
    return EFI_INVALID_PARAMETER;
  }
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI FastBootAction(SETUP_CALLBACK_CONTEXT *Context) {
  if (!HandlerServes(Context, FastBootQuestions)) {
    return EFI_INVALID_PARAMETER;
  }
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI OptionRomManagementAction(SETUP_CALLBACK_CONTEXT *Context) {
  if (!HandlerServes(Context, OptionRomManagementQuestions)) {
    return EFI_INVALID_PARAMETER;
  }
  return EFI_UNSUPPORTED;
}
