// Registration of the question handlers and the registry used for lookups.
#include "config_access/HandlerRegistry.h"

#include "config_access/QuestionHandlerTable.h"
#include "lib/Protocol.h"
#include "startup/Setup.h"

MODULE_STATE static UINT8 QuestionHandlersRegistered;
MODULE_STATE static QUESTION_HANDLER_REGISTRY_PROTOCOL *LookupRegistry;

namespace {

// A registry installed without an interface can't be called: it is not
// found.
EFI_STATUS LocateRegistry(QUESTION_HANDLER_REGISTRY_PROTOCOL **Registry) {
  return LocateProtocolInterface(&gQuestionHandlerRegistryProtocolGuid, Registry);
}

}  // namespace

// The flag is set before the first registration call, so that a callback
// entered from inside the registry does not register the table twice. The
// registry's answers are not examined.
VOID RegisterQuestionHandlers() {
  if (QuestionHandlersRegistered != 0) {
    return;
  }
  QUESTION_HANDLER_REGISTRY_PROTOCOL *Registry = NULL;
  if (EFI_ERROR(LocateRegistry(&Registry))) {
    return;
  }
  QuestionHandlersRegistered = 1;
  for (UINTN Index = 0; Index < QUESTION_HANDLER_ROW_COUNT; Index++) {
    Registry->RegisterHandler(QuestionHandlerTable[Index].QuestionId, QuestionHandlerTable[Index].Handler);
  }
}

EFI_STATUS BindHandlerRegistry(QUESTION_HANDLER_REGISTRY_PROTOCOL **Registry) {
  const EFI_STATUS Status = BindProtocolInterface(&gQuestionHandlerRegistryProtocolGuid, &LookupRegistry);
  *Registry = LookupRegistry;
  return Status;
}
