// The Form Browser2 protocol over the browser engine.
#include "emulator/browser/FormBrowser.h"

#include "emulator/machine/Machine.h"

namespace emu {

// Protocol must stay the first member, because FromProtocol casts the table's address to the
// record's.
struct FormBrowser::ProtocolRecord {
  EFI_FORM_BROWSER2_PROTOCOL Protocol;
  UINT64 Signature;
  FormBrowser *Self;
};

namespace {

constexpr UINT64 kRecordSignature = 0x5257534F52424D45ull;  // "EMBROWSR"

// The screen descriptor is ignored; the other arguments go to SendForm.
EFI_STATUS EFIAPI BrowserSendForm(const EFI_FORM_BROWSER2_PROTOCOL *This, EFI_HII_HANDLE *Handles,
                                  UINTN HandleCount, EFI_GUID *FormSetGuid, EFI_FORM_ID FormId,
                                  const EFI_SCREEN_DESCRIPTOR *, EFI_BROWSER_ACTION_REQUEST *ActionRequest) {
  FormBrowser *Browser = FormBrowser::FromProtocol(This);
  return Browser != nullptr ? Browser->SendForm(Handles, HandleCount, FormSetGuid, FormId, ActionRequest)
                            : EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI BrowserBrowserCallback(const EFI_FORM_BROWSER2_PROTOCOL *This, UINTN *ResultsDataSize,
                                         EFI_STRING ResultsData, BOOLEAN RetrieveData,
                                         const EFI_GUID *VariableGuid, const CHAR16 *VariableName) {
  FormBrowser *Browser = FormBrowser::FromProtocol(This);
  return Browser != nullptr ? Browser->Engine().BrowserCallback(ResultsDataSize, ResultsData, RetrieveData,
                                                                VariableGuid, VariableName)
                            : EFI_INVALID_PARAMETER;
}

// The first handle whose package list holds a form set with Guid (any form
// set when Guid is null).
EFI_HII_HANDLE HandleWithFormSet(Machine &M, EFI_HII_HANDLE *Handles, UINTN Count, const EFI_GUID *Guid) {
  // Handle order decides before package order. Handles without a package list, or whose list
  // yields no matching decoded form set, are passed over. Each call decodes the lists afresh.
  for (UINTN Index = 0; Index < Count; Index++) {
    const HiiPackageList *List = M.Hii().Find(Handles[Index]);
    if (List == nullptr) {
      continue;
    }
    for (const ifr::FormSet &Set : ifr::FormSetsOf(*List)) {
      if (Guid == nullptr || GuidEquals(Set.Guid, *Guid)) {
        return Handles[Index];
      }
    }
  }
  return nullptr;
}

}  // namespace

// The record stores this, so the browser must stay at one address and outlive the use of its
// protocol.
FormBrowser::FormBrowser(Machine &Owner)
    : M_(Owner),
      Engine_(Owner),
      Record_(new ProtocolRecord{{BrowserSendForm, BrowserBrowserCallback}, kRecordSignature, this}) {}

// Defined here because unique_ptr needs the complete ProtocolRecord to delete it.
FormBrowser::~FormBrowser() = default;

EFI_FORM_BROWSER2_PROTOCOL *FormBrowser::Protocol() { return &Record_->Protocol; }

FormBrowser *FormBrowser::FromProtocol(const EFI_FORM_BROWSER2_PROTOCOL *This) {
  if (This == nullptr) {
    return nullptr;
  }
  const auto *Record = reinterpret_cast<const ProtocolRecord *>(This);
  // A table that does not carry the signature gives null, which the protocol functions turn into
  // EFI_INVALID_PARAMETER.
  return Record->Signature == kRecordSignature ? Record->Self : nullptr;
}

EFI_HANDLE FormBrowser::Install() { return M_.InstallProtocol(gEfiFormBrowser2ProtocolGuid, Protocol()); }

// Runs the whole session before returning: find the handle, open, present, close. On the error
// paths *ActionRequest is not written.
EFI_STATUS FormBrowser::SendForm(EFI_HII_HANDLE *Handles, UINTN HandleCount, const EFI_GUID *FormSetGuid,
                                 EFI_FORM_ID FormId, EFI_BROWSER_ACTION_REQUEST *ActionRequest) {
  if (Handles == nullptr || HandleCount == 0) {
    return EFI_INVALID_PARAMETER;
  }
  if (!Presenter_) {
    return EFI_UNSUPPORTED;
  }
  EFI_HII_HANDLE Handle = HandleWithFormSet(M_, Handles, HandleCount, FormSetGuid);
  // The same GUID is passed on to Open, so a null one leaves the choice of form set within the
  // found list to the engine.
  EFI_STATUS Status = Handle != nullptr ? Engine_.Open(Handle, FormSetGuid, FormId) : EFI_NOT_FOUND;
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Blocks until the user's part is over; the engine is open only for the length of this call.
  Presenter_(Engine_);
  Engine_.Close();
  // Read after Close, so the engine has to keep its reset flag past closing.
  if (ActionRequest != nullptr) {
    *ActionRequest = Engine_.ResetRequired() ? EFI_BROWSER_ACTION_REQUEST_RESET : EFI_BROWSER_ACTION_REQUEST_NONE;
  }
  return EFI_SUCCESS;
}

}  // namespace emu
