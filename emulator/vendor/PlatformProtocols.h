// Three of the notebook's vendor protocols that the Setup driver calls
// (tables in platform/VendorProtocols.h):
//
//   PlatformInfoBlockProtocol   slot 1 GetPlatformInfoBlock(Block) fills the
//                               32 bytes of the profile's block
//                               (EFI_INVALID_PARAMETER for a null Block)
//   SecurityStateProtocol       slot 1 GetSecurityState() returns the
//                               profile's security state
//   QuestionHandlerRegistryProtocol
//                               slot 1 RegisterHandler(Id, Handler),
//                               slot 3 LookupHandler(Id, &Handler); slot 2
//                               is not provided (null)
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
// The members take no interface pointer, so they act on the
// PlatformProtocols constructed last and not yet destroyed; the machine
// builds one per boot, so the registry starts empty at every boot.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <vector>

#include "platform/VendorProtocols.h"

namespace emu {

using PlatformInfoBlock = std::array<UINT8, PLATFORM_INFO_BLOCK_SIZE>;

class QuestionHandlerRegistry {
 public:
  EFI_STATUS Register(UINT64 QuestionId, SETUP_QUESTION_HANDLER Handler);
  EFI_STATUS Lookup(UINT16 QuestionId, SETUP_QUESTION_HANDLER *Handler);

  // The handlers of an id, in registration order.
  std::vector<SETUP_QUESTION_HANDLER> HandlersOf(UINT64 QuestionId) const;
  std::size_t RegistrationCount() const { return Registrations_; }

 private:
  struct Handlers {
    std::vector<SETUP_QUESTION_HANDLER> InOrder;
    std::size_t Next = 0;
  };
  std::map<UINT64, Handlers> ById_;
  std::size_t Registrations_ = 0;
};

class PlatformProtocols {
 public:
  PlatformProtocols(const PlatformInfoBlock &Block, UINT64 SecurityState);
  ~PlatformProtocols();
  PlatformProtocols(const PlatformProtocols &) = delete;
  PlatformProtocols &operator=(const PlatformProtocols &) = delete;

  PLATFORM_INFO_BLOCK_PROTOCOL *InfoBlockProtocol() { return &InfoBlockProtocol_; }
  SECURITY_STATE_PROTOCOL *SecurityStateProtocol() { return &SecurityStateProtocol_; }
  QUESTION_HANDLER_REGISTRY_PROTOCOL *RegistryProtocol() { return &RegistryProtocol_; }
  QuestionHandlerRegistry &Registry() { return Registry_; }
  UINT64 SecurityState() const { return SecurityState_; }
  // The notebook's own services move the state (the password service,
  // when the manufacturing mode ends).
  void SetSecurityState(UINT64 State) { SecurityState_ = State; }

 private:
  static EFI_STATUS EFIAPI GetPlatformInfoBlock(UINT8 *Block);
  static UINTN EFIAPI GetSecurityState();
  static EFI_STATUS EFIAPI RegisterHandler(UINT64 QuestionId, SETUP_QUESTION_HANDLER Handler);
  static EFI_STATUS EFIAPI LookupHandler(UINT16 QuestionId, SETUP_QUESTION_HANDLER *Handler);
  static PlatformProtocols &Current();

  PlatformInfoBlock Block_;
  UINT64 SecurityState_;
  QuestionHandlerRegistry Registry_;
  PLATFORM_INFO_BLOCK_PROTOCOL InfoBlockProtocol_;
  SECURITY_STATE_PROTOCOL SecurityStateProtocol_;
  QUESTION_HANDLER_REGISTRY_PROTOCOL RegistryProtocol_;
};

}  // namespace emu
