/*
 * Answers dialogs on the user's behalf and keeps a record of them. Show picks the source of the
 * answer, either the scripted presenter or the one that was set, and stores dialog and answer
 * together. ParseDialogScript turns a text into the answers that Script then queues; each is used
 * up by one dialog.
 */
#include "emulator/vendor/DialogService.h"

#include "emulator/profile/ProfileValues.h"

namespace emu {

ScriptedPresenter::ScriptedPresenter(std::vector<DialogAnswer> Script) : Script_(Script.begin(), Script.end()) {}

DialogAnswer ScriptedPresenter::Present(const Dialog &Shown) {
  if (Script_.empty()) {
    Unscripted_++;
    return DefaultAnswer(Shown);
  }
  DialogAnswer Next = std::move(Script_.front());
  Script_.pop_front();
  return Next;
}

DialogAnswer DefaultAnswer(const Dialog &Shown) {
  return Shown.TakesInput() ? DialogAnswer::Esc() : DialogAnswer::Enter();
}

namespace {

// One answer of a script, its escapes already resolved.
bool ParseAnswer(std::string_view Item, DialogAnswer *Answer, std::string *Reason) {
  constexpr std::string_view kText = "text:";
  if (Item == "enter") {
    *Answer = DialogAnswer::Enter();
    return true;
  }
  if (Item == "esc") {
    *Answer = DialogAnswer::Esc();
    return true;
  }
  if (Item.substr(0, kText.size()) == kText) {
    std::u16string Text;
    if (!profile::ReadUcs2(Item.substr(kText.size()), &Text, Reason)) {
      return false;
    }
    *Answer = DialogAnswer::Typed(std::move(Text));
    return true;
  }
  *Reason = "not text:TEXT, enter or esc";
  return false;
}

}  // namespace

// On failure *Answers still holds the answers parsed before the bad one.
bool ParseDialogScript(std::string_view Script, std::vector<DialogAnswer> *Answers, std::string *Error) {
  Answers->clear();
  if (Script.empty()) {
    return true;
  }
  std::string Item;
  std::size_t Number = 1;
  auto Finish = [&]() {
    DialogAnswer Answer;
    std::string Reason;
    if (!ParseAnswer(Item, &Answer, &Reason)) {
      *Error = "answer " + std::to_string(Number) + " \"" + Item + "\": " + Reason;
      return false;
    }
    Answers->push_back(std::move(Answer));
    Item.clear();
    Number++;
    return true;
  };
  for (std::size_t Position = 0; Position < Script.size(); Position++) {
    const char Character = Script[Position];
    // Only "\," and "\\" are resolved here; any other backslash stays in the item. So
    // text:a\,b,esc splits into "text:a,b" and "esc".
    if (Character == '\\' && Position + 1 < Script.size() &&
        (Script[Position + 1] == ',' || Script[Position + 1] == '\\')) {
      Item += Script[++Position];
    } else if (Character == ',') {
      if (!Finish()) {
        return false;
      }
    } else {
      Item += Character;
    }
  }
  // The last answer has no comma after it. A trailing comma therefore leaves an empty item, which
  // is refused.
  return Finish();
}

ScriptedPresenter &DialogService::Script(std::vector<DialogAnswer> Script) {
  // Unused answers of the former script are dropped and the unscripted count restarts at zero.
  Script_ = std::make_shared<ScriptedPresenter>(std::move(Script));
  return *Script_;
}

DialogAnswer DialogService::Show(const Dialog &Shown) {
  DialogAnswer Answer;
  // A dry script is still asked when there is no presenter, so that it counts the dialog as
  // unscripted.
  if (Script_ && (Script_->Remaining() != 0 || !Presenter_)) {
    Answer = Script_->Present(Shown);
  } else {
    Answer = Presenter_ ? Presenter_->Present(Shown) : DefaultAnswer(Shown);
  }
  DialogAnswer Recorded = Answer;
  if (Shown.Masked) {
    // Only the recorded copy is masked; the caller gets the real text.
    Recorded.Text.assign(Recorded.Text.size(), u'*');
  }
  Shown_.push_back({Shown, std::move(Recorded)});
  return Answer;
}

}  // namespace emu
