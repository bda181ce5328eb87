/*
 * Connects the question handler protocol's free functions to the current boot's table. Each
 * function finds the registry through CurrentVendorServices(), and the registry passes the call on
 * to the shared table routines, whose status comes back unchanged.
 */
#include "emulator/vendor/QuestionHandlerRegistry.h"

#include "emulator/vendor/VendorServices.h"

namespace emu {

EFI_STATUS EFIAPI RegisterQuestionHandler(UINT64 QuestionId, SETUP_QUESTION_HANDLER Handler) {
  return CurrentVendorServices().QuestionHandlers.Register(QuestionId, Handler);
}

EFI_STATUS EFIAPI LookupQuestionHandler(UINT16 QuestionId, SETUP_QUESTION_HANDLER *Handler) {
  return CurrentVendorServices().QuestionHandlers.Lookup(QuestionId, Handler);
}

EFI_STATUS QuestionHandlerRegistry::Register(UINT64 QuestionId, SETUP_QUESTION_HANDLER Handler) {
  return QuestionHandlerTableRegister(&Table_, QuestionId, Handler);
}

EFI_STATUS QuestionHandlerRegistry::Lookup(UINT16 QuestionId, SETUP_QUESTION_HANDLER *Handler) {
  return QuestionHandlerTableLookup(&Table_, QuestionId, Handler);
}

std::vector<SETUP_QUESTION_HANDLER> QuestionHandlerRegistry::HandlersOf(UINT64 QuestionId) const {
  // The first call, with no room given, only yields the count that sizes the vector; the second
  // fills it.
  std::vector<SETUP_QUESTION_HANDLER> Handlers(QuestionHandlerTableHandlersOf(&Table_, QuestionId, nullptr, 0));
  QuestionHandlerTableHandlersOf(&Table_, QuestionId, Handlers.data(), Handlers.size());
  return Handlers;
}

}  // namespace emu
