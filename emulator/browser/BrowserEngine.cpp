// The browser engine: opening a form set, moving between its forms, and
// reading and changing its questions.
#include "emulator/browser/BrowserEngine.h"

#include <algorithm>

#include "emulator/uefi/DevicePaths.h"
#include "emulator/machine/Machine.h"

namespace emu {
namespace {

// Null stands for both a null handle and a handle without the protocol, so callers need no
// separate check for a missing driver.
VOID *InterfaceOn(ProtocolDatabase &Protocols, EFI_HANDLE Handle, const EFI_GUID &Protocol) {
  if (Handle == nullptr) {
    return nullptr;
  }
  for (const InstalledProtocol &Entry : Protocols.ProtocolsOn(Handle)) {
    if (GuidEquals(Entry.Guid, Protocol)) {
      return Entry.Interface;
    }
  }
  return nullptr;
}

bool IsValueQuestion(const ifr::Question &Entry) {
  return Entry.HasStorage() && (Entry.Kind == ifr::QuestionKind::OneOf || Entry.Kind == ifr::QuestionKind::Numeric ||
                                Entry.Kind == ifr::QuestionKind::CheckBox);
}

}  // namespace

BrowserEngine::BrowserEngine(Machine &Owner) : M_(Owner) {}

EFI_STATUS BrowserEngine::Open(EFI_HII_HANDLE Handle, const EFI_GUID *FormSetGuid, UINT16 FormId) {
  // Closing comes before any check, so a failed Open leaves no form set open, not even the
  // previous one.
  Close();
  Faults_.clear();
  const HiiPackageList *List = M_.Hii().Find(Handle);
  if (List == nullptr) {
    return EFI_NOT_FOUND;
  }
  std::vector<ifr::FormSet> Sets = ifr::FormSetsOf(*List, &Faults_);
  auto Chosen = std::find_if(Sets.begin(), Sets.end(), [&](const ifr::FormSet &Set) {
    return FormSetGuid == nullptr || GuidEquals(Set.Guid, *FormSetGuid);
  });
  if (Chosen == Sets.end() || Chosen->Forms.empty()) {
    return Faults_.empty() ? EFI_NOT_FOUND : EFI_VOLUME_CORRUPTED;
  }
  UINT16 First = FormId != 0 ? FormId : Chosen->Forms.front().Id;
  if (Chosen->FindForm(First) == nullptr) {
    return EFI_NOT_FOUND;
  }
  // Members are filled in only after the last check that can fail. Chosen is moved from here and
  // must not be read afterwards; LoadStores comes last, when the handles, device path and form
  // list are in place.
  Set_ = std::move(*Chosen);
  HiiHandle_ = Handle;
  DriverHandle_ = List->DriverHandle;
  Access_ = static_cast<EFI_HII_CONFIG_ACCESS_PROTOCOL *>(
      InterfaceOn(M_.Protocols(), DriverHandle_, gEfiHiiConfigAccessProtocolGuid));
  DevicePath_ = DevicePathBytes(static_cast<const EFI_DEVICE_PATH_PROTOCOL *>(
      InterfaceOn(M_.Protocols(), DriverHandle_, gEfiDevicePathProtocolGuid)));
  Forms_ = {First};
  ResetRequired_ = false;
  ReconnectRequired_ = false;
  Requests_.clear();
  LoadStores();
  return EFI_SUCCESS;
}

// The reset and reconnect marks, Requests_ and Faults_ are left alone, so a caller can still read
// them after a driver's request has closed the form set.
void BrowserEngine::Close() {
  Set_.reset();
  HiiHandle_ = nullptr;
  DriverHandle_ = nullptr;
  Access_ = nullptr;
  DevicePath_.clear();
  Stores_.clear();
  Forms_.clear();
}

EFI_STATUS BrowserEngine::GoToForm(UINT16 FormId) {
  if (!IsOpen() || Set_->FindForm(FormId) == nullptr) {
    return EFI_NOT_FOUND;
  }
  // The form is pushed even when it is already on the path, so going from form 1 to 2 and to 1
  // again gives a depth of 3, and Back retraces each step.
  Forms_.push_back(FormId);
  return EFI_SUCCESS;
}

// With forms 1 and 5 on the path, the first call returns to 1 and the second empties the path,
// which closes the form set and drops unsaved edits.
void BrowserEngine::Back() {
  if (!Forms_.empty()) {
    Forms_.pop_back();
  }
  if (Forms_.empty()) {
    Close();
  }
}

const StoreCopy *BrowserEngine::FindStore(const EFI_GUID &Guid, std::u16string_view Name) const {
  for (const StoreCopy &Store : Stores_) {
    if (GuidEquals(Store.Declaration.Guid, Guid) && Store.Declaration.Name == Name) {
      return &Store;
    }
  }
  return nullptr;
}

std::optional<UINT64> BrowserEngine::Value(UINT16 QuestionId) const {
  const ifr::Question *Entry = IsOpen() ? Set_->FindQuestion(QuestionId) : nullptr;
  const StoreCopy *Store = Entry != nullptr ? StoreOf(*Entry) : nullptr;
  // A question wider than eight bytes, or one reaching past the end of the edit copy, counts as
  // having no value, the same as one without a store.
  if (Store == nullptr || Entry->Width > sizeof(UINT64) || Entry->Offset + Entry->Width > Store->Edit.size()) {
    return std::nullopt;
  }
  UINT64 Result = 0;
  // Bytes are stored lowest first, so reading runs from the last byte down: 34 12 with width 2
  // gives 0x12, then 0x1234.
  for (UINTN Index = Entry->Width; Index > 0; Index--) {
    Result = Result << 8 | Store->Edit[Entry->Offset + Index - 1];
  }
  return Result;
}

// The inverse of Value: 0x1234 with width 2 is stored as 34 12, and bits above the width are
// dropped. A question outside its store is skipped silently.
void BrowserEngine::Write(const ifr::Question &Entry, UINT64 NewValue) {
  StoreCopy *Store = StoreOf(Entry);
  if (Store == nullptr || Entry.Offset + Entry.Width > Store->Edit.size()) {
    return;
  }
  for (UINTN Index = 0; Index < Entry.Width; Index++) {
    // Bytes past the eighth are set to zero, because shifting a 64-bit number by 64 or more is
    // undefined.
    Store->Edit[Entry.Offset + Index] = Index < sizeof(UINT64) ? (UINT8)(NewValue >> (8 * Index)) : 0;
  }
}

bool BrowserEngine::Accepts(const ifr::Question &Entry, UINT64 NewValue) const {
  switch (Entry.Kind) {
    case ifr::QuestionKind::OneOf:
      return std::any_of(Entry.Options.begin(), Entry.Options.end(),
                         [&](const ifr::Option &Choice) { return Choice.Value == NewValue; });
    case ifr::QuestionKind::Numeric: return NewValue >= Entry.Minimum && NewValue <= Entry.Maximum;
    case ifr::QuestionKind::CheckBox: return NewValue <= 1;
    default: return false;
  }
}

// The order of the checks decides which status is returned: a grayed question given a value out of
// range yields EFI_ACCESS_DENIED, since the value is examined last.
EFI_STATUS BrowserEngine::SetValue(UINT16 QuestionId, UINT64 NewValue) {
  const ifr::Question *Entry = IsOpen() ? Set_->FindQuestion(QuestionId) : nullptr;
  if (Entry == nullptr) {
    return EFI_NOT_FOUND;
  }
  if (!IsValueQuestion(*Entry)) {
    return EFI_UNSUPPORTED;
  }
  if (!Selectable(*Entry)) {
    return EFI_ACCESS_DENIED;
  }
  if (!Accepts(*Entry, NewValue)) {
    return EFI_INVALID_PARAMETER;
  }
  return Change(*Entry, NewValue);
}

EFI_STATUS BrowserEngine::Select(UINT16 QuestionId) {
  const ifr::Question *Entry = IsOpen() ? Set_->FindQuestion(QuestionId) : nullptr;
  if (Entry == nullptr) {
    return EFI_NOT_FOUND;
  }
  if (Entry->Kind != ifr::QuestionKind::Action && Entry->Kind != ifr::QuestionKind::Ref) {
    return EFI_UNSUPPORTED;
  }
  if (!Selectable(*Entry)) {
    return EFI_ACCESS_DENIED;
  }
  // The question's record lives in the form set, which a request may close.
  const ifr::Question Chosen = *Entry;
  const UINT16 From = CurrentForm();
  // An empty value tells Change to leave the edit copy untouched and make just the driver call, if
  // the question asks for one.
  EFI_STATUS Status = Change(Chosen, std::nullopt);
  // The driver's request may already have moved the browser. If it answered a ref with
  // FORM_DISCARD_EXIT, Back has changed the current form or closed the set, and following the ref
  // as well would override that.
  if (EFI_ERROR(Status) || Chosen.Kind != ifr::QuestionKind::Ref || !IsOpen() || CurrentForm() != From) {
    return Status;
  }
  return GoToForm(Chosen.TargetForm);
}

// An unknown id, or no open form set, gives false here and in IsGrayed, so false from IsVisible
// does not prove that a condition hides the question.
bool BrowserEngine::IsVisible(UINT16 QuestionId) const {
  const ifr::Question *Entry = IsOpen() ? Set_->FindQuestion(QuestionId) : nullptr;
  return Entry != nullptr && !Hidden(Entry->Conditions);
}

bool BrowserEngine::IsGrayed(UINT16 QuestionId) const {
  const ifr::Question *Entry = IsOpen() ? Set_->FindQuestion(QuestionId) : nullptr;
  return Entry != nullptr && Grayed(Entry->Conditions);
}

std::vector<DisplayItem> BrowserEngine::Items(UINT16 FormId) const {
  const ifr::Form *Shown = IsOpen() ? Set_->FindForm(FormId) : nullptr;
  std::vector<DisplayItem> Lines;
  if (Shown == nullptr) {
    return Lines;
  }
  for (const ifr::Item &Line : Shown->Items) {
    UINT16 Id = Line.Type == ifr::Item::Kind::Question ? Set_->Questions[Line.QuestionIndex].Id : 0;
    // Hidden lines stay in the list with Visible false, so positions match the form's own items
    // whatever the conditions say.
    Lines.push_back({Line.Type, Line.Prompt, Line.TextTwo, Id, !Hidden(Line.Conditions), Grayed(Line.Conditions)});
  }
  return Lines;
}

}  // namespace emu
