// Launch actions: the handlers that start the diagnostics application and
// the platform's firmware update from local media.
#include "actions/DiagnosticsLaunch.h"
#include "actions/GraphicsModes.h"
#include "actions/QuestionHandlers.h"
#include "lib/DriverBindings.h"
#include "lib/Protocol.h"
#include "platform/VendorProtocols.h"

namespace {

constexpr EFI_QUESTION_ID DiagnosticsQuestions[] = {QUESTION_ID_SYSTEM_DIAGNOSTICS};
constexpr EFI_QUESTION_ID LocalMediaQuestions[] = {QUESTION_ID_LOCAL_MEDIA_UPDATE};

VOID ClearConsole(VOID) {
  if (gST->ConOut != NULL) {
    gST->ConOut->ClearScreen(gST->ConOut);
  }
}

}  // namespace

// The application runs in the largest mode; whatever becomes of it, the
// screen is cleared and Setup's 1024 x 768 comes back.
EFI_STATUS EFIAPI SystemDiagnosticsAction(SETUP_CALLBACK_CONTEXT *Context) {
  if (!HandlerServes(Context, DiagnosticsQuestions)) {
    return EFI_INVALID_PARAMETER;
  }
  SelectLargestGraphicsMode();
  ClearConsole();
  LaunchDiagnosticsApplication();
  SelectGraphicsMode1024x768();
  ClearConsole();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI LocalMediaUpdateAction(SETUP_CALLBACK_CONTEXT *Context) {
  if (!HandlerServes(Context, LocalMediaQuestions)) {
    return EFI_INVALID_PARAMETER;
  }
  LOCAL_MEDIA_UPDATE_PROTOCOL *Update = NULL;
  EFI_STATUS Status = LocateProtocolInterface(&gLocalMediaUpdateProtocolGuid, &Update);
  return EFI_ERROR(Status) ? Status : Update->StartUpdate();
}
