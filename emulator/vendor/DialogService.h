// The Setup program's one dialog service. The notebook's password dialog
// (PasswordDialogProtocol) and its popup service (SetupPopupProtocol) draw
// nothing themselves: each dialog they are asked for becomes a Dialog
// record that the service records and hands to its presenter, which plays
// the user and gives back a DialogAnswer.
//
//   DialogService Dialogs;                      // lasts as long as the machine
//   Dialogs.SetPresenter(Terminal);             // the user, on a screen
//   Dialogs.Script(Answers);                    // answers that come first
//   DialogAnswer Answer = Dialogs.Show(Shown);  // records Shown and Answer
//   Dialogs.Shown();                            // every dialog so far, in order
//
// The terminal Setup program renders a dialog with a presenter of its own;
// tests and scripted runs answer from a script (ScriptedPresenter). While
// the script has answers left, it answers before the presenter; then the
// presenter does, and without one the script's dry answer is given (a
// message confirmed, an input escaped).
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/UefiBaseType.h"

namespace emu {

struct DialogLine {
  std::u16string Text;
  UINT8 Flag = 0;  // the popup line's flag: 1 marks the clear hint of an edit dialog

  bool operator==(const DialogLine &) const = default;
};

enum class DialogKind {
  Message,       // SetupPopupProtocol ShowMessage: lines and buttons, no input
  TextEntry,     // SetupPopupProtocol ReadString: lines, then a line of text
  PasswordEntry, // PasswordDialogProtocol ReadPassword: prompts, masked input
  PasswordLines, // PasswordDialogProtocol ShowLines: lines and a button
};

struct Dialog {
  DialogKind Kind = DialogKind::Message;
  std::u16string Title;
  std::vector<DialogLine> Lines;
  std::vector<std::u16string> Buttons;
  UINT16 MaxChars = 0;  // input dialogs: the most characters the caller takes
  bool Masked = false;  // input dialogs: echo a mask, not the characters

  bool TakesInput() const { return Kind == DialogKind::TextEntry || Kind == DialogKind::PasswordEntry; }
};

// What the user did with a dialog.
struct DialogAnswer {
  enum class Kind {
    Text,    // typed Text (possibly empty) and pressed enter
    Escape,  // left the dialog with escape
    Failure, // the dialog itself failed with Status
  };
  Kind What = Kind::Text;
  std::u16string Text;
  EFI_STATUS Status = EFI_SUCCESS;  // Failure only
  UINT64 Selection = 0;             // message dialogs: the button chosen

  static DialogAnswer Typed(std::u16string Text) { return {Kind::Text, std::move(Text)}; }
  static DialogAnswer Enter() { return {Kind::Text, {}}; }
  static DialogAnswer Esc() { return {Kind::Escape, {}}; }
  static DialogAnswer Fail(EFI_STATUS Status) { return {Kind::Failure, {}, Status}; }

  bool operator==(const DialogAnswer &) const = default;
};

class DialogPresenter {
 public:
  virtual ~DialogPresenter() = default;
  virtual DialogAnswer Present(const Dialog &Shown) = 0;
};

// Answers each dialog with the next answer of its script, whatever the
// dialog. Once the script has run dry, a message is confirmed (enter) and
// an input dialog is left with escape, and the dialog counts as unscripted.
class ScriptedPresenter : public DialogPresenter {
 public:
  ScriptedPresenter() = default;
  explicit ScriptedPresenter(std::vector<DialogAnswer> Script);

  void Add(DialogAnswer Answer) { Script_.push_back(std::move(Answer)); }
  DialogAnswer Present(const Dialog &Shown) override;

  std::size_t Remaining() const { return Script_.size(); }
  std::size_t Unscripted() const { return Unscripted_; }

 private:
  std::deque<DialogAnswer> Script_;
  std::size_t Unscripted_ = 0;
};

// The answer a dialog gets when nobody scripted one.
DialogAnswer DefaultAnswer(const Dialog &Shown);

// Parses a script as setupsim's --answers takes it: answers separated by
// commas, each one of
//   text:TEXT   type TEXT (UTF-8; "\," is a comma, "\\" a backslash) and press enter
//   enter       press enter with nothing typed (or confirm a message)
//   esc         press escape
// False, with *Error naming the answer and the reason, for anything else.
bool ParseDialogScript(std::string_view Script, std::vector<DialogAnswer> *Answers, std::string *Error);

struct ShownDialog {
  Dialog Shown;
  DialogAnswer Answer;
};

class DialogService {
 public:
  DialogService() = default;
  DialogService(const DialogService &) = delete;
  DialogService &operator=(const DialogService &) = delete;

  // The presenter that answers once the script has none left; null: none.
  void SetPresenter(std::shared_ptr<DialogPresenter> Presenter) { Presenter_ = std::move(Presenter); }
  // Replaces the script: its answers come first, in order.
  ScriptedPresenter &Script(std::vector<DialogAnswer> Script);

  // Records the dialog, asks the presenter and records the answer. The
  // text of a masked dialog's answer is kept in the record as a mask of
  // the same length, never in the clear.
  DialogAnswer Show(const Dialog &Shown);

  const std::vector<ShownDialog> &Shown() const { return Shown_; }
  void ClearRecord() { Shown_.clear(); }

 private:
  std::shared_ptr<DialogPresenter> Presenter_;
  std::shared_ptr<ScriptedPresenter> Script_;
  std::vector<ShownDialog> Shown_;
};

}  // namespace emu
