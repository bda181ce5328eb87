// Drawing the Setup screen: the tabs, the form's title, its items with
// their values, the help of the selected item, the key legend, and the
// boxes over them.
//
//   row 0            the tabs, the open one in reverse
//   row 2            the form's title
//   rows 4..H-3      the items (left) and the help panel (right)
//   row H-1          the key legend
#include <algorithm>

#include "emulator/browser/FormBrowser.h"
#include "emulator/screen/SetupOverlay.h"
#include "emulator/screen/SetupSession.h"

namespace setupscreen {
namespace {

constexpr int kMinColumns = 80, kMinRows = 24;
constexpr int kListTop = 4;

struct Layout {
  int ListWidth, HelpLeft, PromptWidth, ValueLeft, ValueWidth;
};

// Splits the width between list and help. For 80 columns the help share is 26, so the list takes
// 53, its divider stands in column 53 and the help starts at 55. Prompts then get 50 * 11 / 20 =
// 27 columns from column 2, and values get 22 from column 30.
Layout LayoutOf(int Columns) {
  Layout Out{};
  const int Help = Columns / 3;
  Out.ListWidth = Columns - Help - 1;
  Out.HelpLeft = Out.ListWidth + 2;
  Out.PromptWidth = (Out.ListWidth - 3) * 11 / 20;
  Out.ValueLeft = 2 + Out.PromptWidth + 1;
  Out.ValueWidth = Out.ListWidth - Out.ValueLeft - 1;
  return Out;
}

// Text broken into lines of at most Width columns, at spaces where it can.
std::vector<std::u32string> Wrap(const std::u32string &Text, int Width) {
  std::vector<std::u32string> Lines;
  std::u32string Rest = Text;
  while (!Rest.empty()) {
    std::u32string Part = FitWidth(Rest, Width);
    // The cut moves back to a space only when text is left over. A space at the very start is no
    // use as a break, since it would leave an empty line.
    if (Part.size() < Rest.size()) {
      const std::size_t Space = Part.find_last_of(U' ');
      if (Space != std::u32string::npos && Space > 0) {
        Part.resize(Space);
      }
    }
    // When not even one character fits, as with a double-width one in a single column, it is taken
    // anyway; otherwise Rest would never shrink and the loop would not end.
    if (Part.empty()) {
      Part = Rest.substr(0, 1);
    }
    Lines.push_back(Part);
    Rest.erase(0, Part.size());
    // Spaces at the break are dropped so that the next line starts with a word; a rest made only
    // of spaces is dropped whole.
    Rest.erase(0, Rest.find_first_not_of(U' ') == std::u32string::npos ? Rest.size() : Rest.find_first_not_of(U' '));
  }
  // Empty text still gives one empty line, so an item with a blank prompt keeps its row.
  return Lines.empty() ? std::vector<std::u32string>{U""} : Lines;
}

std::u32string PromptOf(const FormLine &Line) {
  const bool IsRef = Line.Question != nullptr && Line.Question->Kind == emu::ifr::QuestionKind::Ref;
  return (IsRef ? U"\u25BA " : U"") + FromUcs2(Line.Prompt);
}

std::u32string ValueOf(const FormLine &Line) {
  if (Line.Question == nullptr) {
    return FromUcs2(Line.Value);
  }
  // A check box value already has its brackets, and an empty value must stay empty because DrawnOf
  // tests for that.
  if (Line.Question->Kind == emu::ifr::QuestionKind::CheckBox || Line.Value.empty()) {
    return FromUcs2(Line.Value);
  }
  return Joined<char32_t>({U"[", FromUcs2(Line.Value), U"]"});
}

// The rows each line takes, with its wrapped prompt and value.
struct DrawnLine {
  std::vector<std::u32string> Prompt, Value;
  // Prompt and value wrap separately side by side, so the taller of the two sets the height.
  int Rows() const { return static_cast<int>(std::max(Prompt.size(), Value.size())); }
};

DrawnLine DrawnOf(const FormLine &Line, const Layout &Shape) {
  // Without a value the prompt may run across the value column as well.
  if (ValueOf(Line).empty()) {
    return {Wrap(PromptOf(Line), Shape.ListWidth - 3), {}};
  }
  return {Wrap(PromptOf(Line), Shape.PromptWidth), Wrap(ValueOf(Line), Shape.ValueWidth)};
}

}  // namespace

// Leaves out the rows above kListTop and the two at the bottom for the rule and the legend: 24
// rows give 18 for items, rows 4 to 21.
int SetupSession::ListRows() const { return Front_.Rows() - kListTop - 2; }

// Scrolls as little as it can: straight up to a selection above the top, or down item by item
// until the selection's last row fits. Heights come from DrawnOf, as in DrawForm, so the two agree
// on what fits as long as the canvas has the same width.
void SetupSession::KeepSelectionInView() {
  const std::vector<FormLine> All = Lines();
  const Layout Shape = LayoutOf(Front_.Columns());
  if (Selected_ < Top_) {
    Top_ = Selected_;
  }
  auto RowsBetween = [&](std::size_t From, std::size_t To) {
    int Rows = 0;
    // Counts screen rows and not items, because hidden lines take none and wrapped ones take
    // several.
    for (std::size_t Index = From; Index <= To && Index < All.size(); Index++) {
      Rows += All[Index].State == LineState::Hidden ? 0 : DrawnOf(All[Index], Shape).Rows();
    }
    return Rows;
  };
  // Stops at the selection itself, so an item taller than the whole list is at least shown from
  // its first row.
  while (Top_ < Selected_ && RowsBetween(Top_, Selected_) > ListRows()) {
    Top_++;
  }
}

void SetupSession::Draw(Canvas &Screen) const {
  Screen.Clear();
  // Checked before anything else, since the layout below assumes the minimum size; on a smaller
  // screen not even an open box is drawn.
  if (Screen.Columns() < kMinColumns || Screen.Rows() < kMinRows) {
    Screen.Put(0, 0, U"Setup needs a terminal of at least 80x24.");
    Screen.Put(1, 0, FromUtf8("This one is " + std::to_string(Screen.Columns()) + "x" + std::to_string(Screen.Rows()) +
                              "; make it larger."));
    return;
  }
  if (Left_) {
    DrawEnd(Screen);
    return;
  }
  DrawTabs(Screen);
  DrawForm(Screen);
  DrawLegend(Screen);
  // Drawn in stack order, so the box opened last lies on top.
  for (const Overlay *Box : Overlays_) {
    DrawOverlay(Screen, *Box);
  }
}

void SetupSession::DrawTabs(Canvas &Screen) const {
  Screen.Fill(0, 0, Screen.Columns(), U' ', kReverse);
  int Column = 1;
  for (std::size_t Index = 0; Index < Tabs_.size(); Index++) {
    const std::u32string Title = Joined<char32_t>({U" ", FromUcs2(TabTitle(Index)), U" "});
    // Put returns the columns it wrote, which places the next tab one column after this one even
    // when titles hold double-width characters.
    Column += Screen.Put(0, Column, Title, Index == Tab_ ? kBold : kReverse) + 1;
  }
  Screen.Fill(1, 0, Screen.Columns(), U'\u2500');
}

void SetupSession::DrawForm(Canvas &Screen) const {
  const emu::BrowserEngine &Engine = M_.Browser().Engine();
  const Layout Shape = LayoutOf(Screen.Columns());
  // The divider goes first, so the horizontal rules drawn next replace its ends in row 3 and in
  // the row above the legend.
  for (int Row = 3; Row < Screen.Rows() - 1; Row++) {
    Screen.Fill(Row, Shape.ListWidth, 1, U'\u2502');
  }
  Screen.Fill(3, 0, Screen.Columns(), U'\u2500');
  Screen.Fill(Screen.Rows() - 2, 0, Screen.Columns(), U'\u2500');
  // With no form to show, the latest note is given as the reason.
  if (!Engine.IsOpen()) {
    const std::string Why = Notes_.empty() ? "this form set did not open" : Notes_.back();
    Screen.Put(kListTop, 2, FromUtf8(Why), kPlain, Shape.ListWidth - 3);
    return;
  }
  const emu::ifr::Form *Shown = Engine.FormSet().FindForm(Engine.CurrentForm());
  Screen.Put(2, 2, FromUcs2(Texts().Text(Shown != nullptr ? Shown->Title : 0)), kBold);
  const std::vector<FormLine> All = Lines();
  int Row = kListTop;
  const int Bottom = kListTop + ListRows();
  // Top_ and Selected_ index the full list, hidden lines included, so these are skipped here and
  // not filtered out beforehand.
  for (std::size_t Index = Top_; Index < All.size() && Row < Bottom; Index++) {
    const FormLine &Line = All[Index];
    if (Line.State == LineState::Hidden) {
      continue;
    }
    const DrawnLine Drawn = DrawnOf(Line, Shape);
    // The selection can rest on a line that isn't selectable, and then no marker is drawn.
    const bool On = Index == Selected_ && Line.Selectable;
    const unsigned Look = Line.State == LineState::Grayed ? kDim
                          : Line.ItemKind == emu::ifr::Item::Kind::Subtitle ? kBold
                                                                            : kPlain;
    // An item that reaches the bottom is cut there, keeping the rows that fit.
    for (int Part = 0; Part < Drawn.Rows() && Row < Bottom; Part++, Row++) {
      if (On && Part == 0) {
        Screen.Put(Row, 0, U">");
      }
      if (Part < static_cast<int>(Drawn.Prompt.size())) {
        Screen.Put(Row, 2, Drawn.Prompt[Part], On ? kReverse : Look);
      }
      if (Part < static_cast<int>(Drawn.Value.size())) {
        Screen.Put(Row, Shape.ValueLeft, Drawn.Value[Part], Look, Shape.ValueWidth);
      }
    }
  }
  // Sits on the rule above the list, so it costs no item row.
  if (Top_ > 0) {
    Screen.Put(kListTop - 1, Shape.ListWidth - 3, U"\u25B2");
  }
  if (Row >= Bottom) {
    Screen.Put(Screen.Rows() - 2, Shape.ListWidth - 3, U"\u25BC");
  }
  // The pointer goes into the local list and is used only during this call.
  DrawHelp(Screen, Selected_ < All.size() && All[Selected_].Selectable ? &All[Selected_] : nullptr);
}

void SetupSession::DrawHelp(Canvas &Screen, const FormLine *Selected) const {
  const Layout Shape = LayoutOf(Screen.Columns());
  const int Width = Screen.Columns() - Shape.HelpLeft - 1;
  Screen.Put(2, Shape.HelpLeft, U"Item Help", kBold);
  if (Selected == nullptr) {
    return;
  }
  int Row = kListTop;
  for (const std::u32string &Part : Wrap(FromUcs2(Selected->Help), Width)) {
    // Help too long for the panel is cut off before the bottom rule; it doesn't scroll.
    if (Row >= Screen.Rows() - 2) {
      break;
    }
    Screen.Put(Row++, Shape.HelpLeft, Part);
  }
}

void SetupSession::DrawLegend(Canvas &Screen) const {
  Screen.Put(Screen.Rows() - 1, 0,
             U"\u2190\u2192 Tabs  \u2191\u2193 Move  Enter Select  +/- Change  F9 Defaults  F10 Save+Exit  Esc Back",
             kDim);
}

void SetupSession::DrawEnd(Canvas &Screen) const {
  // Draw calls this only when Left_ is set, which the dereference depends on.
  const char *Text = *Left_ == SessionEnd::Saved       ? "Setup saved the changes and closed."
                     : *Left_ == SessionEnd::Discarded ? "Setup closed without saving."
                                                        : "Setup stopped.";
  Screen.Put(Screen.Rows() / 2, 2, FromUtf8(Text), kBold);
  int Row = Screen.Rows() / 2 + 2;
  for (const std::string &Note : Notes_) {
    Screen.Put(Row++, 2, FromUtf8(Note));
  }
}

}  // namespace setupscreen
