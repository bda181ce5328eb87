// The browser engine's stores: loading them through Config Routing, saving
// and discarding, and the BrowserCallback exchange with the driver.
#include <algorithm>
#include <cstring>

#include "emulator/browser/BrowserEngine.h"
#include "emulator/hii/ConfigStringForms.h"
#include "emulator/machine/Machine.h"
#include "emulator/support/Ucs2.h"
#include "platform/HiiConfigRouting.h"

namespace emu {
namespace {

// Looks the protocol up on each call instead of keeping the pointer, so Load and Save use whatever
// is installed at that moment. Callers must handle null.
EFI_HII_CONFIG_ROUTING_PROTOCOL *Routing(Machine &M) {
  VOID *Interface = nullptr;
  if (EFI_ERROR(M.Protocols().LocateProtocol(&gEfiHiiConfigRoutingProtocolGuid, nullptr, &Interface))) {
    return nullptr;
  }
  return static_cast<EFI_HII_CONFIG_ROUTING_PROTOCOL *>(Interface);
}

// Names only the byte ranges that questions occupy; the rest of the store is neither requested nor
// sent.
std::u16string LoadRequest(const StoreCopy &Store) { return Store.Header + config::RangesToRequest(Store.Ranges); }

// The whole edit copy as blocks: "OFFSET=0&WIDTH=..&VALUE=..".
std::u16string WholeStoreBody(const StoreCopy &Store) {
  if (Store.Edit.empty()) {
    return {};
  }
  const config::Range Whole{0, Store.Edit.size()};
  std::u16string Request = Store.Header + config::RangesToRequest(std::span(&Whole, 1));
  config::Conversion Result = config::BlockToConfig(Request, Store.Edit);
  // Cuts off the header and the '&' after it, so a header of 40 characters drops the first 41.
  return Result.Config.substr(Store.Header.size() + 1);
}

}  // namespace

// Only bytes inside Ranges count; a difference elsewhere in the block goes unnoticed. A range with
// offset 4 and width 2 compares bytes 4 and 5. Loaded must be as long as Edit, because only the
// size of Edit limits the index.
bool StoreCopy::Changed() const {
  for (const config::Range &Item : Ranges) {
    for (UINT64 Index = Item.Offset; Index < Item.Offset + Item.Width && Index < Edit.size(); Index++) {
      if (Edit[Index] != Loaded[Index]) {
        return true;
      }
    }
  }
  return false;
}

// Appends one copy per declared store in declaration order, which is what makes the front of
// Stores_ the first declared store. Edit gets its full size before Load, because ApplyDefaults
// skips bytes past its end.
void BrowserEngine::LoadStores() {
  for (const ifr::Store &Declaration : Set_->Stores) {
    StoreCopy Store;
    Store.Declaration = Declaration;
    Store.Header = config::ConfigHeader(Declaration.Guid, Declaration.Name, DevicePath_);
    Store.Ranges = config::MergedQuestionRanges(*Set_, Declaration.Id);
    Store.Edit.assign(Declaration.Size, 0);
    Load(Store);
    Stores_.push_back(std::move(Store));
  }
}

// Fills Edit from the driver or, when LoadStatus ends as an error, from the standard defaults. A
// store that no question uses gets EFI_NOT_STARTED, itself an error code, and so takes the
// defaults path too.
void BrowserEngine::Load(StoreCopy &Store) {
  EFI_HII_CONFIG_ROUTING_PROTOCOL *Router = Routing(M_);
  if (Store.Ranges.empty()) {
    Store.LoadStatus = EFI_NOT_STARTED;
  } else if (Router == nullptr || DevicePath_.empty()) {
    Store.LoadStatus = EFI_NOT_FOUND;
  } else {
    std::u16string Request = LoadRequest(Store);
    EFI_STRING Progress = nullptr;
    EFI_STRING Results = nullptr;
    Store.LoadStatus = Router->ExtractConfig(Router, Request.data(), &Progress, &Results);
    if (!EFI_ERROR(Store.LoadStatus)) {
      Store.LoadStatus = config::ConfigToBlock(Ucs2View(Results), Store.Edit).Status;
    }
    // Freed only after the conversion, which reads the string through a view, and also when
    // ExtractConfig failed but still returned a string.
    if (Results != nullptr) {
      M_.Pool().Free(Results);
    }
  }
  if (EFI_ERROR(Store.LoadStatus)) {
    ApplyDefaults(Store);
  }
  // Taken last, so a store starts out unchanged even when its content came from defaults.
  Store.Loaded = Store.Edit;
}

// Clears the block first, so bytes without a standard default end as 0 and nothing remains of an
// earlier conversion.
void BrowserEngine::ApplyDefaults(StoreCopy &Store) const {
  std::fill(Store.Edit.begin(), Store.Edit.end(), 0);
  for (const ifr::Question *Entry : Set_->QuestionsOf(Store.Declaration.Id)) {
    for (UINTN Index = 0; Entry->StandardDefault && Index < Entry->Width; Index++) {
      if (Entry->Offset + Index < Store.Edit.size()) {
        // Writes the value low byte first: 0x1234 with width 2 at offset 6 puts 0x34 in byte 6 and
        // 0x12 in byte 7. Bytes from the ninth on are 0, since shifting a UINT64 by 64 or more is
        // undefined.
        Store.Edit[Entry->Offset + Index] = Index < sizeof(UINT64) ? (UINT8)(*Entry->StandardDefault >> (8 * Index)) : 0;
      }
    }
  }
}

EFI_STATUS BrowserEngine::Save(StoreCopy &Store) {
  EFI_HII_CONFIG_ROUTING_PROTOCOL *Router = Routing(M_);
  if (Router == nullptr) {
    return EFI_NOT_FOUND;
  }
  config::Conversion Config = config::BlockToConfig(LoadRequest(Store), Store.Edit);
  if (EFI_ERROR(Config.Status)) {
    return Config.Status;
  }
  EFI_STRING Progress = nullptr;
  EFI_STATUS Status = Router->RouteConfig(Router, Config.Config.data(), &Progress);
  // Loaded follows Edit only after the driver accepts the data, so a failed save still counts as
  // changed and can be tried again.
  if (!EFI_ERROR(Status)) {
    Store.Loaded = Store.Edit;
  }
  return Status;
}

StoreCopy *BrowserEngine::StoreOf(const ifr::Question &Entry) {
  // Reuses the const search. Casting const away is valid because this overload runs on a non-const
  // engine.
  return const_cast<StoreCopy *>(static_cast<const BrowserEngine *>(this)->StoreOf(Entry));
}

const StoreCopy *BrowserEngine::StoreOf(const ifr::Question &Entry) const {
  if (!Entry.HasStorage()) {
    return nullptr;
  }
  for (const StoreCopy &Store : Stores_) {
    if (Store.Declaration.Id == Entry.StoreId) {
      return &Store;
    }
  }
  return nullptr;
}

// Scope is decided per store, not per byte. Saving or discarding for one question or form
// therefore also covers edits that other questions made in the same store.
bool BrowserEngine::InScope(const StoreCopy &Store, Scope Which, const ifr::Question *Entry) const {
  const UINT16 Id = Store.Declaration.Id;
  switch (Which) {
    case Scope::FormSet: return true;
    case Scope::Form:
      return std::any_of(Set_->Questions.begin(), Set_->Questions.end(), [&](const ifr::Question &Candidate) {
        return Candidate.FormId == CurrentForm() && Candidate.HasStorage() && Candidate.StoreId == Id;
      });
    case Scope::Question: return Entry != nullptr && Entry->HasStorage() && Entry->StoreId == Id;
    case Scope::Nothing: break;
  }
  return false;
}

// Stops at the first failure: if the second of three changed stores fails, the first stays saved
// and the third is not tried.
EFI_STATUS BrowserEngine::SaveScope(Scope Which, const ifr::Question *Entry) {
  for (StoreCopy &Store : Stores_) {
    if (InScope(Store, Which, Entry) && Store.Changed()) {
      EFI_STATUS Status = Save(Store);
      if (EFI_ERROR(Status)) {
        return Status;
      }
    }
  }
  return EFI_SUCCESS;
}

void BrowserEngine::DiscardScope(Scope Which, const ifr::Question *Entry) {
  for (StoreCopy &Store : Stores_) {
    if (InScope(Store, Which, Entry)) {
      Store.Edit = Store.Loaded;
    }
  }
}

bool BrowserEngine::Changed() const {
  return std::any_of(Stores_.begin(), Stores_.end(), [](const StoreCopy &Store) { return Store.Changed(); });
}

// Questions without a standard default are not written here, unlike in ApplyDefaults, which zeroes
// the block first.
void BrowserEngine::LoadDefaults() {
  if (!IsOpen()) {
    return;
  }
  for (const ifr::Question &Entry : Set_->Questions) {
    if (Entry.StandardDefault && Entry.HasStorage()) {
      Write(Entry, *Entry.StandardDefault);
    }
  }
}

// Compares Edit with Loaded, so it has to be asked before saving: a successful Save makes the two
// equal and the answer false.
bool BrowserEngine::ResetRequiredChanged() const {
  if (!IsOpen()) {
    return false;
  }
  return std::any_of(Set_->Questions.begin(), Set_->Questions.end(), [&](const ifr::Question &Entry) {
    const StoreCopy *Store = StoreOf(Entry);
    if ((Entry.Flags & EFI_IFR_FLAG_RESET_REQUIRED) == 0 || Store == nullptr) {
      return false;
    }
    for (UINTN Index = Entry.Offset; Index < Entry.Offset + Entry.Width && Index < Store->Edit.size(); Index++) {
      if (Store->Edit[Index] != Store->Loaded[Index]) {
        return true;
      }
    }
    return false;
  });
}

EFI_STATUS BrowserEngine::Submit() { return IsOpen() ? SaveScope(Scope::FormSet, nullptr) : EFI_NOT_READY; }

EFI_STATUS BrowserEngine::SubmitAll() {
  if (!IsOpen()) {
    return EFI_NOT_READY;
  }
  for (StoreCopy &Store : Stores_) {
    // Also sends unchanged stores, provided they loaded successfully and have question ranges. A
    // store whose load failed is sent only if it was edited.
    if (Store.Changed() || (Store.LoadStatus == EFI_SUCCESS && !Store.Ranges.empty())) {
      EFI_STATUS Status = Save(Store);
      if (EFI_ERROR(Status)) {
        return Status;
      }
    }
  }
  return EFI_SUCCESS;
}

void BrowserEngine::Discard() {
  if (IsOpen()) {
    DiscardScope(Scope::FormSet, nullptr);
  }
}

StoreCopy *BrowserEngine::CallbackStore(const EFI_GUID *Guid, const CHAR16 *Name) {
  if (!IsOpen() || Stores_.empty()) {
    return nullptr;
  }
  // Both GUID and name are needed to pick a store; if either is missing, the first declared one is
  // used.
  if (Guid == nullptr || Name == nullptr) {
    return &Stores_.front();
  }
  return const_cast<StoreCopy *>(FindStore(*Guid, Ucs2View(Name)));
}

// With RetrieveData set, gives the driver the edit copy, unsaved edits included; otherwise merges
// the driver's text into it. Neither direction routes anything to storage.
EFI_STATUS BrowserEngine::BrowserCallback(UINTN *ResultsDataSize, EFI_STRING ResultsData, BOOLEAN RetrieveData,
                                          const EFI_GUID *VariableGuid, const CHAR16 *VariableName) {
  if (ResultsDataSize == nullptr || (!RetrieveData && ResultsData == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  StoreCopy *Store = CallbackStore(VariableGuid, VariableName);
  if (Store == nullptr) {
    return EFI_NOT_FOUND;
  }
  if (RetrieveData) {
    std::u16string Body = WholeStoreBody(*Store);
    // Counts bytes, terminator included: a body of 30 characters needs (30 + 1) * 2 = 62.
    const UINTN Needed = (Body.size() + 1) * sizeof(CHAR16);
    // Tested before the buffer pointer, so a caller can pass a null buffer with size 0 to learn
    // the size.
    if (*ResultsDataSize < Needed) {
      *ResultsDataSize = Needed;
      return EFI_BUFFER_TOO_SMALL;
    }
    if (ResultsData == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    std::memcpy(ResultsData, Body.c_str(), Needed);
    *ResultsDataSize = Needed;
    return EFI_SUCCESS;
  }
  // The driver passes the body without a header, so the store's own is put in front before the
  // conversion.
  std::u16string Response = Store->Header + u"&" + std::u16string(Ucs2View(ResultsData));
  // Converts into a copy, so a failing response leaves Edit as it was. Loaded is not touched, so
  // accepted values show up as unsaved changes.
  std::vector<UINT8> Updated = Store->Edit;
  EFI_STATUS Status = config::ConfigToBlock(Response, Updated).Status;
  if (!EFI_ERROR(Status)) {
    Store->Edit = std::move(Updated);
  }
  return Status;
}

}  // namespace emu
