// QuestionHandlerRegistryProtocol: the platform's table of question
// handlers, by question id, that the Setup driver's Callback dispatches to.
//
//   slot 1  RegisterHandler(Id, Handler)
//   slot 2  not provided (null)
//   slot 3  LookupHandler(Id, &Handler)
//
// The registry is the table of emulator/services/QuestionHandlerTable.h,
// which tells the order, the positions and the results.
//
// Built anew at every boot, so the registry starts empty.
//
// Profile: [protocols] question-handler-registry.
#pragma once

#include <cstddef>
#include <vector>

#include "emulator/services/QuestionHandlerTable.h"
#include "platform/VendorProtocols.h"

namespace emu {

EFI_STATUS EFIAPI RegisterQuestionHandler(UINT64 QuestionId, SETUP_QUESTION_HANDLER Handler);
EFI_STATUS EFIAPI LookupQuestionHandler(UINT16 QuestionId, SETUP_QUESTION_HANDLER *Handler);

class QuestionHandlerRegistry {
 public:
  EFI_STATUS Register(UINT64 QuestionId, SETUP_QUESTION_HANDLER Handler);
  EFI_STATUS Lookup(UINT16 QuestionId, SETUP_QUESTION_HANDLER *Handler);

  // The handlers of an id, in registration order.
  std::vector<SETUP_QUESTION_HANDLER> HandlersOf(UINT64 QuestionId) const;
  std::size_t RegistrationCount() const { return Table_.EntryCount; }

  QUESTION_HANDLER_REGISTRY_PROTOCOL Protocol{RegisterQuestionHandler, nullptr, LookupQuestionHandler};

 private:
  QUESTION_HANDLER_TABLE Table_{};
};

}  // namespace emu
