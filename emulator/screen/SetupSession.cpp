// The Setup session: tabs, moving over the items, changing them through the
// browser engine, and the restart of the notebook when one is asked for.
#include "emulator/screen/SetupSession.h"

#include <algorithm>
#include <cstdio>

#include "emulator/browser/FormBrowser.h"
#include "emulator/profile/ProfilePlatform.h"
#include "emulator/screen/DisplayLanguage.h"
#include "emulator/screen/SessionDialogs.h"
#include "emulator/screen/SetupOverlay.h"
#include "emulator/support/Status.h"
#include "platform/SetupProtocols.h"

namespace setupscreen {
namespace {

using emu::ifr::QuestionKind;

// The form sets in the order Setup shows them.
const EFI_GUID *const kTabGuids[] = {&gMainFormSetGuid, &gSecurityFormSetGuid, &gAdvancedFormSetGuid,
                                     &gUefiDriversFormSetGuid};

// A driver that asks for a restart at every boot would restart forever.
constexpr unsigned kMaxRestartBoots = 4;

// Widens each byte to one UTF-16 unit, which holds for 7-bit text such as status names and number
// ranges.
std::u16string Ascii(const std::string &Text) { return std::u16string(Text.begin(), Text.end()); }

// Takes the three keys both as codes of their own, as the terminal sends them, and as plain
// characters, so a frontend may deliver either form.
bool IsStepKey(const KeyPress &Press) {
  return Press.Code == Key::Plus || Press.Code == Key::Minus || Press.Code == Key::Space ||
         (Press.Code == Key::Char && (Press.Char == U'+' || Press.Char == U'-' || Press.Char == U' '));
}

// Whatever is not a minus counts as +1, space included, so HandleKey asks IsStepKey first.
int StepDirection(const KeyPress &Press) {
  return Press.Code == Key::Minus || (Press.Code == Key::Char && Press.Char == U'-') ? -1 : 1;
}

}  // namespace

ScriptFrontend::ScriptFrontend(std::vector<KeyPress> Keys, int Columns, int Rows, bool EveryScreen)
    : Keys_(std::move(Keys)), Columns_(Columns), Rows_(Rows), EveryScreen_(EveryScreen), Last_(Columns, Rows) {}

std::optional<KeyPress> ScriptFrontend::NextKey() {
  // Next_ stays at the end once it gets there, so further calls go on giving none.
  if (Next_ == Keys_.size()) {
    return std::nullopt;
  }
  return Keys_[Next_++];
}

void ScriptFrontend::Present(const Canvas &Screen, const std::optional<KeyPress> &Cause) {
  Last_ = Screen;
  if (EveryScreen_) {
    Screens_ += Cause ? "== key: " + KeyName(*Cause) + " ==\n" : std::string("== start ==\n");
    Screens_ += Screen.Text();
  }
}

SetupSession::SetupSession(emu::Machine &Machine, Frontend &Front, bool DrawDialogs)
    : M_(Machine), Front_(Front), DrawDialogs_(DrawDialogs) {}

SetupSession::~SetupSession() {
  M_.Browser().Engine().Close();
  if (DrawDialogs_ && M_.Platform() != nullptr) {
    // The presenter was built on this session, so it is taken off before the session is gone.
    M_.Platform()->Dialogs().SetPresenter(nullptr);
  }
}

SessionEnd SetupSession::Run() {
  if (DrawDialogs_ && M_.Platform() != nullptr) {
    // Set before OpenSetup, so that a dialog raised while the first form set opens is already
    // drawn as a box.
    M_.Platform()->Dialogs().SetPresenter(std::make_shared<SessionDialogs>(*this));
  }
  OpenSetup();
  while (!Left_) {
    std::optional<KeyPress> Press = Ask();
    if (!Press) {
      return SessionEnd::KeysRanOut;
    }
    HandleKey(*Press);
    // Keys that ran out inside a box leave it unanswered: the screen with
    // the box is the last one.
    if (Ended_) {
      return SessionEnd::KeysRanOut;
    }
  }
  // Ask presents before it reads, so the effect of the key that left Setup has not been shown yet.
  // A failure in OpenSetup skips the loop and also ends here, with no cause.
  Canvas Screen(Front_.Columns(), Front_.Rows());
  Draw(Screen);
  Front_.Present(Screen, Cause_);
  return *Left_;
}

// Presents first, then waits: the screen goes out with the key that led to it, and the key read
// now becomes the cause of the next one. Once input has ended it returns without presenting, so an
// unanswered box stays on the last screen.
std::optional<KeyPress> SetupSession::Ask() {
  if (Ended_) {
    return std::nullopt;
  }
  Canvas Screen(Front_.Columns(), Front_.Rows());
  Draw(Screen);
  Front_.Present(Screen, Cause_);
  Cause_ = Front_.NextKey();
  Ended_ = !Cause_.has_value();
  return Cause_;
}

void SetupSession::OpenSetup() {
  Tabs_.clear();
  for (const EFI_GUID *Guid : kTabGuids) {
    for (const emu::HiiPackageList &List : M_.Hii().PackageLists()) {
      std::vector<emu::ifr::FormSet> Sets = GuidEquals(List.Guid, *Guid) ? emu::ifr::FormSetsOf(List)
                                                                           : std::vector<emu::ifr::FormSet>{};
      // The first package list with the GUID and a form set in it makes the tab. A GUID without
      // one gets no tab, so there may be fewer than four.
      if (!Sets.empty()) {
        Tabs_.push_back({Sets.front().Title, List.Handle});
        break;
      }
    }
  }
  if (Tabs_.empty()) {
    Fail("the driver published none of the four form sets");
    return;
  }
  OpenTab(0);
}

void SetupSession::OpenTab(std::size_t Index) {
  // Wraps, so callers may pass an index past the end. Tabs_ must not be empty, or this divides by
  // zero.
  Tab_ = Index % Tabs_.size();
  emu::BrowserEngine &Engine = M_.Browser().Engine();
  EFI_STATUS Status = Engine.Open(Tabs_[Tab_].Handle);
  Selected_ = 0;
  Top_ = 0;
  if (EFI_ERROR(Status)) {
    std::string Why = emu::StatusName(Status);
    for (const emu::ifr::PackageFault &Fault : Engine.Faults()) {
      Why += "; " + Fault.Text();
    }
    // A form set that fails to open does not end the session: its tab stays current, with the
    // reason in the notes, and left or right still leads away.
    Notes_.push_back("the " + ToUtf8(FromUcs2(TabTitle(Tab_))) + " form set did not open: " + Why);
    return;
  }
  // The first line may be one that cannot be selected; this moves on to one that can.
  Move(0);
}

bool SetupSession::LeaveTab() {
  emu::BrowserEngine &Engine = M_.Browser().Engine();
  if (!Engine.IsOpen() || !Engine.Changed()) {
    return true;
  }
  std::optional<std::size_t> Answer =
      Choose(u"Changes not saved", {u"Save the changes", u"Discard the changes"}, 0);
  // None means escape or no more keys, and both keep the user on the tab with the changes
  // untouched.
  if (!Answer) {
    return false;
  }
  if (*Answer == 1) {
    Engine.Discard();
    return true;
  }
  // Read before SubmitAll, because it asks about changes that are still unsaved. The answer counts
  // only once the save has succeeded.
  const bool Restart = Engine.ResetRequiredChanged();
  EFI_STATUS Status = Engine.SubmitAll();
  if (EFI_ERROR(Status)) {
    Message(u"Not saved", {u"The changes could not be saved: " + Ascii(emu::StatusName(Status))});
    return false;
  }
  // An earlier tab's pending restart is kept even when this save needs none.
  RestartPending_ = RestartPending_ || Restart;
  FollowSavedLanguage(M_);
  return true;
}

std::u16string SetupSession::TabTitle(std::size_t Index) const {
  return TextsOf(Tabs_[Index].Handle).Text(Tabs_[Index].Title);
}

TextSource SetupSession::Texts() const { return TextsOf(M_.Browser().Engine().HiiHandle()); }

// The cache holds one language at a time, so a change of language drops the texts of every handle.
// The result points into TextCache_: adding other handles leaves that pointer valid, but a clear
// does not, so a TextSource must not be kept across a call into the driver.
TextSource SetupSession::TextsOf(EFI_HII_HANDLE Handle) const {
  std::string Language = ShownLanguage(M_, M_.Browser().Engine());
  if (Language != CachedLanguage_) {
    TextCache_.clear();
    CachedLanguage_ = Language;
  }
  return TextSource{M_, Handle, std::move(Language), &TextCache_[Handle]};
}

std::vector<FormLine> SetupSession::Lines() const { return FormLines(M_.Browser().Engine(), Texts()); }

void SetupSession::HandleKey(const KeyPress &Press) {
  std::vector<FormLine> Shown = Lines();
  // Null when nothing selectable is selected, which makes enter and the step keys do nothing. It
  // points into Shown, a list built before the key is handled.
  const FormLine *Line = Selected_ < Shown.size() && Shown[Selected_].Selectable ? &Shown[Selected_] : nullptr;
  switch (Press.Code) {
    case Key::Left:
    case Key::Right:
      if (!Tabs_.empty() && LeaveTab()) {
        // Left adds the count less one instead of subtracting, since the index is unsigned: with
        // four tabs, 0 becomes 3 after OpenTab's modulo.
        OpenTab(Tab_ + (Press.Code == Key::Left ? Tabs_.size() - 1 : 1));
      }
      break;
    case Key::Up: Move(-1); break;
    case Key::Down: Move(1); break;
    case Key::PageUp: Move(-ListRows()); break;
    case Key::PageDown: Move(ListRows()); break;
    case Key::Home: Move(-1, true); break;
    case Key::End: Move(1, true); break;
    case Key::Enter:
      if (Line != nullptr) {
        Choose(*Line);
      }
      break;
    case Key::Escape: Escape(); break;
    case Key::F9: LoadDefaults(); break;
    case Key::F10: SaveAndExit(); break;
    default:
      if (Line != nullptr && IsStepKey(Press)) {
        Step(*Line, StepDirection(Press));
      }
      break;
  }
  // Checked once here after whichever key it was, so a restart asked for inside a driver call runs
  // only after that call has returned.
  if (M_.Runtime().ResetRequested() || M_.Browser().Engine().ResetRequired()) {
    Restart();
  }
  // The key may have grayed or removed lines, or opened another form.
  Move(0);
}

// Delta lines up or down over the selectable ones; ToEnd: the first or
// last. Move(0) keeps the selection on a selectable line after a change.
void SetupSession::Move(int Delta, bool ToEnd) {
  std::vector<FormLine> Shown = Lines();
  if (Shown.empty()) {
    Selected_ = 0;
    return;
  }
  auto Selectable = [&](std::size_t Index) { return Index < Shown.size() && Shown[Index].Selectable; };
  if (ToEnd) {
    Selected_ = Delta < 0 ? 0 : Shown.size() - 1;
    // Starts at the far end and walks inward to the first selectable line. If there is none, the
    // index leaves the list and the search below settles on 0.
    Delta = Delta < 0 ? 1 : -1;
    while (!Selectable(Selected_) && Selected_ < Shown.size()) {
      Selected_ += Delta;
    }
  } else {
    const int Direction = Delta < 0 ? -1 : 1;
    for (int Steps = std::abs(Delta); Steps > 0; Steps--) {
      std::size_t Next = Selected_;
      do {
        // Going up from 0 wraps to a huge unsigned value, so the one test against the size catches
        // both ends.
        Next += Direction;
      } while (Next < Shown.size() && !Selectable(Next));
      if (Next >= Shown.size()) {
        break;
      }
      Selected_ = Next;
    }
  }
  if (!Selectable(Selected_)) {
    std::size_t Forward = Selected_, Back = Selected_;
    while (Forward < Shown.size() && !Selectable(Forward)) Forward++;
    while (Back < Shown.size() && !Selectable(Back)) Back--;
    Selected_ = Forward < Shown.size() ? Forward : Back < Shown.size() ? Back : 0;
  }
  KeepSelectionInView();
}

void SetupSession::Choose(const FormLine &Line) {
  emu::BrowserEngine &Engine = M_.Browser().Engine();
  const emu::ifr::Question &Entry = *Line.Question;
  switch (Entry.Kind) {
    case QuestionKind::Ref:
    case QuestionKind::Action: {
      // Noted before Select, which may move to another form or close the form set.
      const UINT16 From = Engine.CurrentForm();
      const std::size_t Depth = Engine.FormDepth();
      const std::size_t Was = Selected_;
      AfterDriver(Engine.Select(Entry.Id));
      if (Engine.IsOpen() && (Engine.CurrentForm() != From || Engine.FormDepth() != Depth)) {
        // Only a deeper form remembers the line it was opened from; Escape takes it back. Any
        // other change of form just starts at the top.
        if (Engine.FormDepth() > Depth) {
          Positions_.push_back(Was);
        }
        Selected_ = 0;
        Top_ = 0;
      }
      break;
    }
    case QuestionKind::OneOf: {
      std::vector<std::u16string> Choices;
      std::size_t Current = 0;
      std::optional<UINT64> Value = Engine.Value(Entry.Id);
      for (std::size_t Index = 0; Index < Entry.Options.size(); Index++) {
        Choices.push_back(Texts().Text(Entry.Options[Index].Text));
        // Without a current value the list opens on its first option. Choices and Options share
        // their indexes, so the pick below can be used directly.
        Current = Value == Entry.Options[Index].Value ? Index : Current;
      }
      if (std::optional<std::size_t> Picked = Choose(Line.Prompt, Choices, Current)) {
        Change(Entry, Entry.Options[*Picked].Value);
      }
      break;
    }
    case QuestionKind::CheckBox: Step(Line, 1); break;
    case QuestionKind::Numeric: EnterNumber(Line); break;
    case QuestionKind::Date:
    case QuestionKind::Time: EnterClock(Line); break;
  }
}

// +, - and space: the next or previous option, the checkbox turned over, a
// numeric by its step.
void SetupSession::Step(const FormLine &Line, int Direction) {
  emu::BrowserEngine &Engine = M_.Browser().Engine();
  const emu::ifr::Question &Entry = *Line.Question;
  std::optional<UINT64> Value = Engine.Value(Entry.Id);
  if (!Value) {
    return;
  }
  if (Entry.Kind == QuestionKind::CheckBox) {
    Change(Entry, *Value != 0 ? 0 : 1);
  } else if (Entry.Kind == QuestionKind::OneOf && !Entry.Options.empty()) {
    std::size_t Index = 0;
    while (Index < Entry.Options.size() && Entry.Options[Index].Value != *Value) Index++;
    const std::size_t Count = Entry.Options.size();
    // Adding Count keeps the sum from going below zero: with three options, minus on index 0 gives
    // (0 + 3 - 1) % 3 = 2. A value that matches no option goes to the first.
    Index = Index == Count ? 0 : (Index + Count + Direction) % Count;
    Change(Entry, Entry.Options[Index].Value);
  } else if (Entry.Kind == QuestionKind::Numeric) {
    const UINT64 Step = Entry.Step != 0 ? Entry.Step : 1;
    // Compares against the maximum less the step, so that value plus step cannot overflow first.
    // With maximum 255 and step 10, 245 goes to 255 and 246 stays.
    if (Direction > 0 && *Value <= Entry.Maximum - std::min(Step, Entry.Maximum)) {
      Change(Entry, *Value + Step);
    } else if (Direction < 0 && *Value >= Entry.Minimum + Step) {
      Change(Entry, *Value - Step);
    }
  }
}

void SetupSession::EnterNumber(const FormLine &Line) {
  const emu::ifr::Question &Entry = *Line.Question;
  char Range[64];
  std::snprintf(Range, sizeof(Range), "From %llu to %llu", static_cast<unsigned long long>(Entry.Minimum),
                static_cast<unsigned long long>(Entry.Maximum));
  // Twenty characters fit the largest 64-bit number, 18446744073709551615.
  std::optional<std::u32string> Typed = EnterText(Line.Prompt, {Ascii(Range)}, 20, false);
  if (!Typed) {
    return;
  }
  const std::string Text = ToUtf8(*Typed);
  char *End = nullptr;
  // Base 0 follows the C prefixes: 0x1F is 31 and 010 is 8.
  const unsigned long long Value = std::strtoull(Text.c_str(), &End, 0);
  // strtoull takes a minus and wraps, reading -1 as the largest value, so the sign is refused by
  // itself. Empty text needs its own test too, as End then points at the terminator.
  if (Text.empty() || *End != '\0' || Text[0] == '-' || Value < Entry.Minimum || Value > Entry.Maximum) {
    Message(u"Value refused", {Joined<char16_t>({u"'", Ascii(Text), u"' is not taken."}), Ascii(Range) + u"."});
    return;
  }
  Change(Entry, Value);
}

void SetupSession::EnterClock(const FormLine &Line) {
  const bool IsDate = Line.Question->Kind == QuestionKind::Date;
  std::optional<std::u32string> Typed =
      EnterText(Line.Prompt, {IsDate ? u"MM/DD/YYYY" : u"HH:MM or HH:MM:SS"}, 10, false);
  if (!Typed) {
    return;
  }
  EFI_TIME Now{};
  // Read first so that a new date keeps the time of day, and a new time keeps the date.
  M_.Runtime().GetTime(&Now, nullptr);
  const std::string Text = ToUtf8(*Typed);
  unsigned A = 0, B = 0, C = 0;
  char Tail = 0;
  // Tail catches a character after the third number: 12:30:45x fills four fields and is refused.
  int Fields = std::sscanf(Text.c_str(), IsDate ? "%u/%u/%u%c" : "%u:%u:%u%c", &A, &B, &C, &Tail);
  bool Good = IsDate ? Fields == 3 : (Fields == 2 || Fields == 3);
  if (Good && IsDate) {
    Now.Month = static_cast<UINT8>(A), Now.Day = static_cast<UINT8>(B), Now.Year = static_cast<UINT16>(C);
    // Tests the wide numbers, not the narrowed fields, where a month of 268 would have become 12.
    Good = A <= 12 && B <= 31 && C <= 9999;
  } else if (Good) {
    Now.Hour = static_cast<UINT8>(A), Now.Minute = static_cast<UINT8>(B), Now.Second = static_cast<UINT8>(Fields == 3 ? C : 0);
    Good = A < 24 && B < 60 && C < 60;
  }
  // SetTime comes last, so the clock is written only when the checks before it have passed.
  if (!Good || !emu::IsValidTime(Now) || EFI_ERROR(M_.Runtime().SetTime(&Now))) {
    Message(u"Value refused", {Joined<char16_t>({u"'", Ascii(Text), u"' is no valid ", IsDate ? u"date." : u"time."})});
  }
}

void SetupSession::Change(const emu::ifr::Question &Entry, UINT64 Value) {
  EFI_STATUS Status = M_.Browser().Engine().SetValue(Entry.Id, Value);
  // A refused value is answered with a box and goes no further; other results go to AfterDriver.
  if (Status == EFI_INVALID_PARAMETER) {
    Message(u"Value refused", {u"The question does not take that value."});
    return;
  }
  AfterDriver(Status);
}

// After a call that may have reached the driver: a failure is shown, and a
// form set that a request closed opens again (unless a restart follows).
void SetupSession::AfterDriver(EFI_STATUS Status) {
  emu::BrowserEngine &Engine = M_.Browser().Engine();
  TextCache_.clear();
  // EFI_UNSUPPORTED is how a driver's callback declines an action it does not handle, so it is not
  // noted as a failure.
  if (EFI_ERROR(Status) && Status != EFI_UNSUPPORTED) {
    Notes_.push_back(std::string("the driver answered ") + emu::StatusName(Status));
  }
  if (!Engine.IsOpen() && !Engine.ResetRequired() && !M_.Runtime().ResetRequested() && !Tabs_.empty()) {
    OpenTab(Tab_);
  }
}

void SetupSession::Escape() {
  emu::BrowserEngine &Engine = M_.Browser().Engine();
  if (Engine.IsOpen() && Engine.FormDepth() > 1) {
    Engine.Back();
    // Top_ goes back to 0, and the Move(0) at the end of HandleKey scrolls until the restored line
    // shows.
    Selected_ = Positions_.empty() ? 0 : Positions_.back();
    if (!Positions_.empty()) {
      Positions_.pop_back();
    }
    Top_ = 0;
    return;
  }
  const bool Changed = Engine.IsOpen() && Engine.Changed();
  if (!Confirm(u"Exit Setup", {Changed ? u"Discard the changes and leave Setup?" : u"Leave Setup?"})) {
    return;
  }
  Engine.Discard();
  // Pending from a tab saved earlier, which the discard does not undo. Declining still leaves
  // Setup.
  if (RestartPending_ && Confirm(u"Restart", {u"Saved changes take effect after a restart.", u"Restart now?"})) {
    Restart();
    return;
  }
  Left_ = SessionEnd::Discarded;
}

void SetupSession::LoadDefaults() {
  emu::BrowserEngine &Engine = M_.Browser().Engine();
  if (Engine.IsOpen() && Confirm(u"Load Defaults", {u"Load the standard defaults of " + TabTitle(Tab_) + u"?"})) {
    Engine.LoadDefaults();
  }
}

void SetupSession::SaveAndExit() {
  emu::BrowserEngine &Engine = M_.Browser().Engine();
  if (!Confirm(u"Save & Exit", {u"Save the changes and leave Setup?"})) {
    return;
  }
  // Read before the save, as in LeaveTab, and joined with what earlier tabs left pending.
  const bool Restart = RestartPending_ || (Engine.IsOpen() && Engine.ResetRequiredChanged());
  // Every store, changed or not: the driver finishes pending work (a
  // password created or changed) at a save.
  EFI_STATUS Status = Engine.IsOpen() ? Engine.SubmitAll() : EFI_SUCCESS;
  if (EFI_ERROR(Status)) {
    Notes_.push_back(std::string("saving failed: ") + emu::StatusName(Status));
    Message(u"Not saved", {u"The changes could not be saved: " + Ascii(emu::StatusName(Status))});
    // Left_ stays unset, so the session goes on and the user can try again or discard.
    return;
  }
  FollowSavedLanguage(M_);
  if (Restart && Confirm(u"Restart", {u"Some changes take effect after a restart.", u"Restart now?"})) {
    // The local Restart hides the method of the same name, hence this->.
    this->Restart();
    return;
  }
  Left_ = SessionEnd::Saved;
}

// The notebook boots again on the same NVRAM and Setup opens anew.
void SetupSession::Restart() {
  // The form set, texts and remembered positions belong to the boot that is ending, so they go
  // before the machine starts again.
  M_.Browser().Engine().Close();
  TextCache_.clear();
  RestartPending_ = false;
  Positions_.clear();
  for (unsigned Boots = 0; Boots < kMaxRestartBoots; Boots++) {
    std::string Said;
    M_.RebootAfterReset(&Said);
    Notes_.push_back(Said);
    // A boot may itself ask for a reset, and then the loop boots again. If the second boot is the
    // first to ask for none, there are two notes but Reboots_ grows by one.
    if (!M_.Runtime().ResetRequested()) {
      Reboots_++;
      OpenSetup();
      return;
    }
  }
  Fail("the driver asked for a restart at every boot");
}

void SetupSession::Fail(const std::string &What) {
  Notes_.push_back(What);
  // Ends Run's loop after the current key.
  Left_ = SessionEnd::Failed;
}

}  // namespace setupscreen
