// Callback: the form browser's report of an interactive question, routed
// to the handlers that the platform's registry gives for the question id.
#include "config_access/ConfigAccess.h"
#include "config_access/HandlerRegistry.h"
#include "lib/Memory.h"
#include "platform/SetupProtocols.h"
#include "startup/Setup.h"

namespace {

constexpr CHAR16 TextModeVariableName[] = u"KQ_IsTextModeUefiDriver";

// TRUE when other firmware reports that Setup runs through the text-mode
// UEFI driver. An absent variable, or one longer than a byte, counts as 0.
BOOLEAN TextModeUefiDriver() {
  UINT8 TextMode = 0;
  UINTN Size = sizeof(TextMode);
  EFI_STATUS Status = gRT->GetVariable(TextModeVariableName, &gSetupVariableGuid, NULL, &Size, &TextMode);
  return !EFI_ERROR(Status) && TextMode != 0;
}

// Runs every handler that the registry gives for the context's question,
// in the registry's order; EFI_VOLUME_FULL says that more follow. The
// result is the last handler's status, or EFI_SUCCESS when none ran.
// A registry that reports a handler but hands back none has nothing to
// run for that answer.
EFI_STATUS RunQuestionHandlers(QUESTION_HANDLER_REGISTRY_PROTOCOL *Registry, SETUP_CALLBACK_CONTEXT *Context) {
  EFI_STATUS Result = EFI_SUCCESS;
  EFI_STATUS Status;
  do {
    SETUP_QUESTION_HANDLER Handler = NULL;
    Status = Registry->LookupHandler(Context->QuestionId, &Handler);
    if ((Status == EFI_SUCCESS || Status == EFI_VOLUME_FULL) && Handler != NULL) {
      Result = Handler(Context);
    }
  } while (Status == EFI_VOLUME_FULL);
  return Result;
}

}  // namespace

// Every browser action takes the same path: Action goes to the handlers and
// nothing else is done with it. *ActionRequest is left as the browser set
// it.
EFI_STATUS EFIAPI Callback(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This, EFI_BROWSER_ACTION Action,
                           EFI_QUESTION_ID QuestionId, UINT8 Type, EFI_IFR_TYPE_VALUE *Value,
                           EFI_BROWSER_ACTION_REQUEST *ActionRequest) {
  RegisterQuestionHandlers();
  if (TextModeUefiDriver()) {
    return EFI_UNSUPPORTED;
  }

  SETUP_CALLBACK_CONTEXT Context;
  MemZero(&Context, sizeof(Context));
  Context.This = This;
  Context.Action = Action;
  Context.QuestionId = QuestionId;
  Context.Type = Type;
  Context.Value = Value;
  Context.ActionRequest = ActionRequest;

  QUESTION_HANDLER_REGISTRY_PROTOCOL *Registry = NULL;
  EFI_STATUS Status = BindHandlerRegistry(&Registry);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  return RunQuestionHandlers(Registry, &Context);
}
