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
  if (Handler == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  ById_[QuestionId].InOrder.push_back(Handler);
  Registrations_++;
  return EFI_SUCCESS;
}

EFI_STATUS QuestionHandlerRegistry::Lookup(UINT16 QuestionId, SETUP_QUESTION_HANDLER *Handler) {
  if (Handler == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  auto Found = ById_.find(QuestionId);
  if (Found == ById_.end()) {
    *Handler = nullptr;
    return EFI_NOT_FOUND;
  }
  Handlers &Entry = Found->second;
  *Handler = Entry.InOrder[Entry.Next];
  if (++Entry.Next < Entry.InOrder.size()) {
    return EFI_VOLUME_FULL;
  }
  Entry.Next = 0;
  return EFI_SUCCESS;
}

std::vector<SETUP_QUESTION_HANDLER> QuestionHandlerRegistry::HandlersOf(UINT64 QuestionId) const {
  auto Found = ById_.find(QuestionId);
  return Found == ById_.end() ? std::vector<SETUP_QUESTION_HANDLER>{} : Found->second.InOrder;
}

}  // namespace emu
