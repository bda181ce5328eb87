// The registry's protocol over the shared question-handler table. Its
// members take no interface pointer, so the one table is module state.
#include "firmware/companion/CompanionRegistry.h"

#include "emulator/services/QuestionHandlerTable.h"

static QUESTION_HANDLER_TABLE Table MODULE_STATE;

static EFI_STATUS EFIAPI RegisterHandler(UINT64 QuestionId, SETUP_QUESTION_HANDLER Handler) {
  return QuestionHandlerTableRegister(&Table, QuestionId, Handler);
}

static EFI_STATUS EFIAPI LookupHandler(UINT16 QuestionId, SETUP_QUESTION_HANDLER *Handler) {
  return QuestionHandlerTableLookup(&Table, QuestionId, Handler);
}

static QUESTION_HANDLER_REGISTRY_PROTOCOL Registry MODULE_STATE = {RegisterHandler, NULL, LookupHandler};

EFI_STATUS InstallQuestionHandlerRegistry(EFI_BOOT_SERVICES *BootServices) {
  EFI_HANDLE Handle = NULL;
  return BootServices->InstallProtocolInterface(&Handle, &gQuestionHandlerRegistryProtocolGuid,
                                                EFI_NATIVE_INTERFACE, &Registry);
}
