// Setup on the emulated notebook, as a user drives it with the keys: the
// four form sets as tabs, the forms' items in a scrolling list with the
// help of the selected one beside it, the browser engine underneath, and
// boxes over the form for questions, confirmations and the driver's own
// dialogs. Nothing here needs a terminal: a Frontend gives the keys and
// takes each screen (the terminal, a key script, a benchmark or a test).
//
//   ScriptFrontend Front(Keys, 80, 25);
//   SetupSession Session(Machine, Front);
//   Session.Run();                 // until the keys run out or Setup is left
//   Front.Last().Text();           // the screen after the last key
//
// Keys: left/right switch tabs; up/down/pgup/pgdn/home/end move over the
// items that can be chosen (grayed ones cannot); enter opens a ref, a
// one-of list, a numeric entry, a date or time entry, or runs an action;
// +/-/space change one-ofs, checkboxes and numerics in place; esc goes back
// and, on a form set's first form, asks whether to leave Setup; f9 loads
// the standard defaults of the open form set and f10 saves and leaves, each
// after a confirmation. Leaving a tab with changes asks whether to save
// them. When the driver asks for a restart (ResetSystem, or a reset
// request), or the user agrees to one after a reset-required change was
// saved, the notebook boots again on the same NVRAM and Setup opens anew.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "emulator/machine/Machine.h"
#include "emulator/screen/Canvas.h"
#include "emulator/screen/FormLines.h"
#include "emulator/screen/Keys.h"

namespace setupscreen {

struct Overlay;  // SetupOverlay.h

class Frontend {
 public:
  virtual ~Frontend() = default;
  virtual int Columns() const = 0;
  virtual int Rows() const = 0;
  // The next key; none when there is no more input.
  virtual std::optional<KeyPress> NextKey() = 0;
  // The screen as it stands after Cause (none: the first screen).
  virtual void Present(const Canvas &Screen, const std::optional<KeyPress> &Cause) = 0;
};

// The keys of a script; keeps the last screen, and with EveryScreen each
// one, under a line naming the key that led to it.
class ScriptFrontend : public Frontend {
 public:
  ScriptFrontend(std::vector<KeyPress> Keys, int Columns, int Rows, bool EveryScreen = false);
  int Columns() const override { return Columns_; }
  int Rows() const override { return Rows_; }
  std::optional<KeyPress> NextKey() override;
  void Present(const Canvas &Screen, const std::optional<KeyPress> &Cause) override;

  const Canvas &Last() const { return Last_; }
  // With EveryScreen: "== start ==", the screen, "== key: down ==", ...
  const std::string &Screens() const { return Screens_; }

 private:
  std::vector<KeyPress> Keys_;
  std::size_t Next_ = 0;
  int Columns_, Rows_;
  bool EveryScreen_;
  Canvas Last_;
  std::string Screens_;
};

// Why a session ended.
enum class SessionEnd { KeysRanOut, Saved, Discarded, Failed };

class SetupSession {
 public:
  // DrawDialogs: the driver's dialogs are drawn as boxes and answered with
  // the session's keys; false leaves the dialog service's own presenter
  // (a script of answers) in place.
  SetupSession(emu::Machine &Machine, Frontend &Front, bool DrawDialogs = true);
  ~SetupSession();
  SetupSession(const SetupSession &) = delete;
  SetupSession &operator=(const SetupSession &) = delete;

  // Opens the first tab and handles keys until Setup is left or the keys
  // run out.
  SessionEnd Run();

  // Draws the screen as it stands, boxes included: callable at any time,
  // without a terminal.
  void Draw(Canvas &Screen) const;
  // Handles one key as the main screen does (a box it opens takes its keys
  // from the frontend).
  void HandleKey(const KeyPress &Press);

  // A box over the form, with its own keys: the dialogs of the driver
  // use these. None when left with escape or when the keys ran out.
  bool Confirm(const std::u16string &Title, const std::vector<std::u16string> &Lines);
  void Message(const std::u16string &Title, const std::vector<std::u16string> &Lines) { Acknowledge(Title, Lines); }
  bool Acknowledge(const std::u16string &Title, const std::vector<std::u16string> &Lines);  // false: escape
  std::optional<std::u32string> EnterText(const std::u16string &Title, const std::vector<std::u16string> &Lines,
                                          std::size_t MaxChars, bool Masked);
  std::optional<std::size_t> Choose(const std::u16string &Title, const std::vector<std::u16string> &Choices,
                                    std::size_t Current, const std::vector<std::u16string> &Lines = {});

  std::size_t Tab() const { return Tab_; }
  unsigned Reboots() const { return Reboots_; }
  const std::vector<std::string> &Notes() const { return Notes_; }  // failures shown to the user

 private:
  struct TabEntry {
    EFI_STRING_ID Title = 0;  // the form set's title
    EFI_HII_HANDLE Handle = nullptr;
  };

  void OpenSetup();
  void OpenTab(std::size_t Index);
  bool LeaveTab();  // false: stay (the user cancelled)
  std::vector<FormLine> Lines() const;
  TextSource Texts() const;  // of the open form set
  TextSource TextsOf(EFI_HII_HANDLE Handle) const;
  std::u16string TabTitle(std::size_t Index) const;
  std::optional<KeyPress> Ask();
  void Move(int Delta, bool ToEnd = false);
  void KeepSelectionInView();
  void Choose(const FormLine &Line);
  void Step(const FormLine &Line, int Direction);
  void EnterNumber(const FormLine &Line);
  void EnterClock(const FormLine &Line);
  void Change(const emu::ifr::Question &Entry, UINT64 Value);
  void Escape();
  void LoadDefaults();
  void SaveAndExit();
  void AfterDriver(EFI_STATUS Status);
  void Restart();
  void Fail(const std::string &What);

  void DrawTabs(Canvas &Screen) const;
  void DrawForm(Canvas &Screen) const;
  void DrawHelp(Canvas &Screen, const FormLine *Selected) const;
  void DrawLegend(Canvas &Screen) const;
  void DrawEnd(Canvas &Screen) const;
  int ListRows() const;

  emu::Machine &M_;
  Frontend &Front_;
  bool DrawDialogs_;
  std::vector<TabEntry> Tabs_;
  std::size_t Tab_ = 0;
  std::size_t Selected_ = 0;  // index into Lines()
  std::size_t Top_ = 0;       // the first line index drawn
  std::optional<KeyPress> Cause_;
  bool Ended_ = false;        // no more keys
  std::optional<SessionEnd> Left_;
  unsigned Reboots_ = 0;
  bool RestartPending_ = false;         // a reset-required change was saved
  std::vector<std::size_t> Positions_;  // the selection on each form moved away from
  std::vector<const Overlay *> Overlays_;
  std::vector<std::string> Notes_;
  // The texts read so far, per package list, in CachedLanguage_; dropped
  // after every call into the driver, which may rewrite strings.
  mutable std::map<EFI_HII_HANDLE, std::map<EFI_STRING_ID, std::u16string>> TextCache_;
  mutable std::string CachedLanguage_;
};

}  // namespace setupscreen
