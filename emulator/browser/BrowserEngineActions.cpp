// The browser engine's side of a change: the driver's Callback around it
// and the action requests the driver answers with.
#include "emulator/browser/BrowserEngine.h"

namespace emu {
namespace {

// Width is in bytes; 1 and any width not listed are reported as the 8-bit type.
UINT8 NumberType(UINT8 Width) {
  switch (Width) {
    case 2: return EFI_IFR_TYPE_NUM_SIZE_16;
    case 4: return EFI_IFR_TYPE_NUM_SIZE_32;
    case 8: return EFI_IFR_TYPE_NUM_SIZE_64;
    default: return EFI_IFR_TYPE_NUM_SIZE_8;
  }
}

UINT8 CallbackType(const ifr::Question &Entry) {
  switch (Entry.Kind) {
    case ifr::QuestionKind::OneOf:
    case ifr::QuestionKind::Numeric: return NumberType(Entry.Width);
    case ifr::QuestionKind::CheckBox: return EFI_IFR_TYPE_BOOLEAN;
    case ifr::QuestionKind::Ref: return EFI_IFR_TYPE_REF;
    case ifr::QuestionKind::Date: return EFI_IFR_TYPE_DATE;
    case ifr::QuestionKind::Time: return EFI_IFR_TYPE_TIME;
    case ifr::QuestionKind::Action: break;
  }
  return EFI_IFR_TYPE_ACTION;
}

// Fills the union member that matches the type CallbackType reports, so the two functions must
// change together. A missing value is passed as zero; an action carries its Config string id and a
// ref its target form instead.
EFI_IFR_TYPE_VALUE CallbackValue(const ifr::Question &Entry, std::optional<UINT64> Value) {
  EFI_IFR_TYPE_VALUE Out{};
  if (Entry.Kind == ifr::QuestionKind::Action) {
    Out.string = Entry.Config;
  } else if (Entry.Kind == ifr::QuestionKind::Ref) {
    Out.ref.FormId = Entry.TargetForm;
  } else if (Entry.Kind == ifr::QuestionKind::CheckBox) {
    Out.b = Value.value_or(0) != 0 ? TRUE : FALSE;
  } else {
    Out.u64 = Value.value_or(0);
  }
  return Out;
}

}  // namespace

EFI_STATUS BrowserEngine::Callback(EFI_BROWSER_ACTION Action, const ifr::Question &Entry,
                                   std::optional<UINT64> NewValue, EFI_BROWSER_ACTION_REQUEST *Request) {
  EFI_IFR_TYPE_VALUE Value = CallbackValue(Entry, NewValue);
  return Access_->Callback(Access_, Action, Entry.Id, CallbackType(Entry), &Value, Request);
}

EFI_STATUS BrowserEngine::Change(ifr::Question Entry, std::optional<UINT64> NewValue) {
  // The old value has to be read before Write replaces it. For Select there is no new value, so
  // Before stays empty and a failure has nothing to restore.
  const std::optional<UINT64> Before = NewValue ? Value(Entry.Id) : std::nullopt;
  if (NewValue) {
    Write(Entry, *NewValue);
  }
  // Without the callback flag or a driver interface, the edit alone is the whole change, and it
  // waits in the copy for a later save.
  if (!Entry.IsCallback() || Access_ == nullptr) {
    return EFI_SUCCESS;
  }
  // One call, CHANGED, with the value as the copy now holds it: the
  // driver's handlers run for every action they are handed, so a second
  // call would run them twice.
  EFI_BROWSER_ACTION_REQUEST Request = EFI_BROWSER_ACTION_REQUEST_NONE;
  // Reading the value back rather than passing NewValue gives the driver what fits the question's
  // width.
  EFI_STATUS Status = Callback(EFI_BROWSER_ACTION_CHANGED, Entry, NewValue ? Value(Entry.Id) : std::nullopt, &Request);
  // EFI_UNSUPPORTED counts as acceptance: the new value stays and the request is still looked at.
  // With another error, a question changed from 1 to 3 is written back to 1.
  if (EFI_ERROR(Status) && Status != EFI_UNSUPPORTED) {
    // The driver could not carry the change out: the copy keeps the value
    // it had, and no request is honoured.
    if (Before && IsOpen()) {
      Write(Entry, *Before);
    }
    return Status;
  }
  // The set may have been closed during the callback; its stores are then gone, so there is
  // nothing left to save or discard.
  return IsOpen() ? Honour(Request, Entry) : EFI_SUCCESS;
}

// Looks the request up in a table and applies its row in a fixed order: save, discard, set the
// marks, leave. Leaving must come last because Close clears the stores the earlier steps work on.
// Entry refers to Change's own copy of the question, so it outlives the form set.
EFI_STATUS BrowserEngine::Honour(EFI_BROWSER_ACTION_REQUEST Request, const ifr::Question &Entry) {
  enum class Leave { Stay, Form, FormSet };
  struct RequestEffect {
    EFI_BROWSER_ACTION_REQUEST Request;
    Scope Save;
    Scope Drop;
    Leave Exit;
    bool Reset;
    bool Reconnect;
  };
  // Columns are the request, what to save, what to discard, how far to leave, and the two marks.
  // FORM_SUBMIT_EXIT, for example, saves the current form's stores, discards nothing and then goes
  // back one form.
  static constexpr RequestEffect Effects[] = {
      {EFI_BROWSER_ACTION_REQUEST_RESET, Scope::Nothing, Scope::FormSet, Leave::FormSet, true, false},
      {EFI_BROWSER_ACTION_REQUEST_SUBMIT, Scope::FormSet, Scope::Nothing, Leave::FormSet, false, false},
      {EFI_BROWSER_ACTION_REQUEST_EXIT, Scope::Nothing, Scope::FormSet, Leave::FormSet, false, false},
      {EFI_BROWSER_ACTION_REQUEST_FORM_SUBMIT_EXIT, Scope::Form, Scope::Nothing, Leave::Form, false, false},
      {EFI_BROWSER_ACTION_REQUEST_FORM_DISCARD_EXIT, Scope::Nothing, Scope::Form, Leave::Form, false, false},
      {EFI_BROWSER_ACTION_REQUEST_FORM_APPLY, Scope::Form, Scope::Nothing, Leave::Stay, false, false},
      {EFI_BROWSER_ACTION_REQUEST_FORM_DISCARD, Scope::Nothing, Scope::Form, Leave::Stay, false, false},
      {EFI_BROWSER_ACTION_REQUEST_RECONNECT, Scope::Nothing, Scope::Nothing, Leave::Stay, false, true},
      {EFI_BROWSER_ACTION_REQUEST_QUESTION_APPLY, Scope::Question, Scope::Nothing, Leave::Stay, false, false},
  };
  for (const RequestEffect &Effect : Effects) {
    if (Effect.Request != Request) {
      continue;
    }
    // Recorded before the save, so a request whose save fails is still listed in Requests_.
    Requests_.push_back(Request);
    EFI_STATUS Status = SaveScope(Effect.Save, &Entry);
    // A failed save ends the request here: nothing is discarded, no mark is set and the form set
    // stays open, so the user's edits are not lost.
    if (EFI_ERROR(Status)) {
      return Status;
    }
    DiscardScope(Effect.Drop, &Entry);
    ResetRequired_ = ResetRequired_ || Effect.Reset;
    ReconnectRequired_ = ReconnectRequired_ || Effect.Reconnect;
    if (Effect.Exit == Leave::Form) {
      // On the form opened first, going back empties the path and so closes the whole form set.
      Back();
    } else if (Effect.Exit == Leave::FormSet) {
      Close();
    }
    return EFI_SUCCESS;
  }
  // Reached by NONE and by any request value without a row; both succeed and leave no entry in
  // Requests_.
  return EFI_SUCCESS;
}

}  // namespace emu
