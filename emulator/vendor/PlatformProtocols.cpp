/*
 * Serves platform information, the security state and question handlers from one PlatformProtocols
 * object. Its constructor fills the protocol tables and makes the object current; the static
 * members then find it through Current(), which aborts the process when there is none. Handler
 * calls pass on to the registry, where a lookup also moves a per-question position.
 */
#include "emulator/vendor/PlatformProtocols.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace emu {
namespace {

// Not an owner: the constructor sets it and the destructor clears it.
PlatformProtocols *CurrentProtocols = nullptr;

}  // namespace

// ---------------------------------------------------------------------------
// The registry

EFI_STATUS QuestionHandlerRegistry::Register(UINT64 QuestionId, SETUP_QUESTION_HANDLER Handler) {
  if (Handler == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // The first registration creates the entry, so an entry is never without a handler and Lookup
  // can index it directly. A handler registered twice is kept twice.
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
  // With three handlers, successive lookups return the first and second with EFI_VOLUME_FULL and
  // the third with EFI_SUCCESS, after which Next is 0 again.
  if (++Entry.Next < Entry.InOrder.size()) {
    return EFI_VOLUME_FULL;
  }
  Entry.Next = 0;
  return EFI_SUCCESS;
}

std::vector<SETUP_QUESTION_HANDLER> QuestionHandlerRegistry::HandlersOf(UINT64 QuestionId) const {
  auto Found = ById_.find(QuestionId);
  // Returns a copy and leaves the lookup position alone.
  return Found == ById_.end() ? std::vector<SETUP_QUESTION_HANDLER>{} : Found->second.InOrder;
}

// ---------------------------------------------------------------------------
// The protocols

PlatformProtocols::PlatformProtocols(const PlatformInfoBlock &Block, UINT64 SecurityState)
    : Block_(Block),
      SecurityState_(SecurityState),
      InfoBlockProtocol_{GetPlatformInfoBlock},
      SecurityStateProtocol_{GetSecurityState},
      RegistryProtocol_{RegisterHandler, nullptr, LookupHandler} {
  CurrentProtocols = this;
}

PlatformProtocols::~PlatformProtocols() {
  // An older object destroyed after a newer one was built must not clear the newer one's pointer.
  if (CurrentProtocols == this) {
    CurrentProtocols = nullptr;
  }
}

PlatformProtocols &PlatformProtocols::Current() {
  if (CurrentProtocols == nullptr) {
    std::fprintf(stderr, "emulated platform: a vendor protocol was called with no platform\n");
    std::abort();
  }
  return *CurrentProtocols;
}

EFI_STATUS EFIAPI PlatformProtocols::GetPlatformInfoBlock(UINT8 *Block) {
  if (Block == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  std::memcpy(Block, Current().Block_.data(), PLATFORM_INFO_BLOCK_SIZE);
  return EFI_SUCCESS;
}

UINTN EFIAPI PlatformProtocols::GetSecurityState() { return (UINTN)Current().SecurityState_; }

EFI_STATUS EFIAPI PlatformProtocols::RegisterHandler(UINT64 QuestionId, SETUP_QUESTION_HANDLER Handler) {
  return Current().Registry_.Register(QuestionId, Handler);
}

EFI_STATUS EFIAPI PlatformProtocols::LookupHandler(UINT16 QuestionId, SETUP_QUESTION_HANDLER *Handler) {
  return Current().Registry_.Lookup(QuestionId, Handler);
}

}  // namespace emu
