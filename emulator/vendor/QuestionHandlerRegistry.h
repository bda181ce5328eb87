// QuestionHandlerRegistryProtocol: the platform's table of question
// handlers, by question id, that the Setup driver's Callback dispatches to.
//
//   slot 1  RegisterHandler(Id, Handler)
//   slot 2  not provided (null)
//   slot 3  LookupHandler(Id, &Handler)
//
// The registry keeps every handler registered for an id, in registration
// order, and a position per id. LookupHandler gives the handler at the
// position: EFI_VOLUME_FULL while more follow (the position moves on),
// EFI_SUCCESS with the last one (the position goes back to the first), so
// a caller that asks again after each EFI_VOLUME_FULL meets every handler
// once. Ids are registered as UINT64 and looked up as UINT16, so an id
// above 0xFFFF is kept but never found.
//   RegisterHandler  null Handler: EFI_INVALID_PARAMETER
//   LookupHandler    null out pointer: EFI_INVALID_PARAMETER; an id with
//                    no handler: EFI_NOT_FOUND and a null *Handler
//
// Built anew at every boot, so the registry starts empty.
//
// Profile: [protocols] question-handler-registry.
#pragma once

#include <cstddef>
#include <map>
#include <vector>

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
  std::size_t RegistrationCount() const { return Registrations_; }

  QUESTION_HANDLER_REGISTRY_PROTOCOL Protocol{RegisterQuestionHandler, nullptr, LookupQuestionHandler};

 private:
  struct Handlers {
    std::vector<SETUP_QUESTION_HANDLER> InOrder;
    std::size_t Next = 0;
  };
  std::map<UINT64, Handlers> ById_;
  std::size_t Registrations_ = 0;
};

}  // namespace emu
