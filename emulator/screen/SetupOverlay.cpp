// The boxes of the Setup session: each runs its own loop over the keys
// until it is answered; the form stays drawn beneath it.
#include "emulator/screen/SetupOverlay.h"

#include <algorithm>

namespace setupscreen {
namespace {

bool IsYes(const KeyPress &Press) {
  return Press.Code == Key::Enter || (Press.Code == Key::Char && (Press.Char == U'y' || Press.Char == U'Y'));
}

bool IsNo(const KeyPress &Press) {
  return Press.Code == Key::Escape || (Press.Code == Key::Char && (Press.Char == U'n' || Press.Char == U'N'));
}

// Keeps a box on the overlay stack while it is open.
class Shown {
 public:
  // Keeps the address of the box, so the box must outlive this object. The callers declare the box
  // first, and locals are destroyed in reverse order.
  Shown(std::vector<const Overlay *> &Stack, const Overlay &Box) : Stack_(Stack) {
    Stack_.push_back(&Box);
  }
  // Removes the last entry and not a particular one, so boxes have to close in the reverse of the
  // order they opened; scopes see to that on every return path.
  ~Shown() { Stack_.pop_back(); }

 private:
  std::vector<const Overlay *> &Stack_;
};

}  // namespace

// Waits for a clear yes or no and ignores other keys. If Ask stops delivering keys, the answer is
// no.
bool SetupSession::Confirm(const std::u16string &Title, const std::vector<std::u16string> &Lines) {
  Overlay Box{Title, Lines, {}, 0, false, {}, false, 0, u"Y/Enter: yes   N/Esc: no"};
  Shown Open(Overlays_, Box);
  while (std::optional<KeyPress> Press = Ask()) {
    if (IsYes(*Press) || IsNo(*Press)) {
      return IsYes(*Press);
    }
  }
  return false;
}

// Both keys close the box, but only Enter returns true; Escape and the end of the keys return
// false.
bool SetupSession::Acknowledge(const std::u16string &Title, const std::vector<std::u16string> &Lines) {
  Overlay Box{Title, Lines, {}, 0, false, {}, false, 0, u"Enter: continue"};
  Shown Open(Overlays_, Box);
  while (std::optional<KeyPress> Press = Ask()) {
    if (Press->Code == Key::Enter || Press->Code == Key::Escape) {
      return Press->Code == Key::Enter;
    }
  }
  return false;
}

// Edits at the end of the text only, with no cursor movement. An empty optional means cancelled,
// while Enter on an empty field returns an empty string, so callers can tell the two apart.
std::optional<std::u32string> SetupSession::EnterText(const std::u16string &Title,
                                                      const std::vector<std::u16string> &Lines, std::size_t MaxChars,
                                                      bool Masked) {
  Overlay Box{Title, Lines, {}, 0, true, {}, Masked, MaxChars, u"Enter: accept   Esc: cancel"};
  Shown Open(Overlays_, Box);
  while (std::optional<KeyPress> Press = Ask()) {
    switch (Press->Code) {
      case Key::Enter:
      case Key::Escape: {
        // The result has to be copied out before the typed text is overwritten below.
        std::optional<std::u32string> Result;
        if (Press->Code == Key::Enter) {
          Result = Box.Typed;
        }
        std::fill(Box.Typed.begin(), Box.Typed.end(), U'\0');  // no copy of a password stays behind
        return Result;
      }
      case Key::Backspace:
        if (!Box.Typed.empty()) {
          Box.Typed.pop_back();
        }
        break;
      // These keys have codes of their own and carry no character, so they are turned back into
      // one here; without this a space, plus or minus could not be typed.
      case Key::Space:
      case Key::Plus:
      case Key::Minus:
      case Key::Char: {
        const char32_t Char = Press->Code == Key::Char    ? Press->Char
                              : Press->Code == Key::Space ? U' '
                              : Press->Code == Key::Plus  ? U'+'
                                                          : U'-';
        // MaxChars counts characters, not columns. Characters of zero width, such as combining
        // marks, are refused.
        if (Box.Typed.size() < Box.MaxChars && CharWidth(Char) > 0) {
          Box.Typed += Char;
        }
        break;
      }
      default: break;
    }
  }
  // Running out of keys counts as a cancel, and the typed text is overwritten here as well.
  std::fill(Box.Typed.begin(), Box.Typed.end(), U'\0');
  return std::nullopt;
}

std::optional<std::size_t> SetupSession::Choose(const std::u16string &Title,
                                                const std::vector<std::u16string> &Choices, std::size_t Current,
                                                const std::vector<std::u16string> &Lines) {
  // Needed before the size() - 1 below, which would wrap around to a huge index for an empty list.
  if (Choices.empty()) {
    return std::nullopt;
  }
  // A starting index past the end is pulled back to the last choice: 9 with three choices becomes
  // 2.
  Overlay Box{Title, Lines, Choices, std::min(Current, Choices.size() - 1), false, {}, false, 0,
              u"Up/Down: choose   Enter: accept   Esc: cancel"};
  Shown Open(Overlays_, Box);
  while (std::optional<KeyPress> Press = Ask()) {
    switch (Press->Code) {
      // Movement stops at the first and last choice and doesn't wrap round. The test for 0 comes
      // before the subtraction because the index is unsigned.
      case Key::Up: Box.Selected = Box.Selected == 0 ? 0 : Box.Selected - 1; break;
      case Key::Down: Box.Selected = std::min(Box.Selected + 1, Choices.size() - 1); break;
      case Key::Home: Box.Selected = 0; break;
      case Key::End: Box.Selected = Choices.size() - 1; break;
      case Key::Enter: return Box.Selected;
      case Key::Escape: return std::nullopt;
      default: break;
    }
  }
  return std::nullopt;
}

// Sizes the box to its widest content and centres it. Text needs 4 extra columns for the frame and
// a space on each side; choices need 6 because of the "> " marker. An input field asks for room
// for at most 60 characters.
void DrawOverlay(Canvas &Screen, const Overlay &Box) {
  int Width = std::max(TextWidth(FromUcs2(Box.Title)), TextWidth(FromUcs2(Box.Footer))) + 4;
  for (const std::u16string &Line : Box.Lines) Width = std::max(Width, TextWidth(FromUcs2(Line)) + 4);
  for (const std::u16string &Line : Box.Choices) Width = std::max(Width, TextWidth(FromUcs2(Line)) + 6);
  if (Box.Input) Width = std::max<int>(Width, static_cast<int>(std::min<std::size_t>(Box.MaxChars, 60)) + 6);
  // Comes after all the widening, so long text is cut to the box and never widens it past the
  // screen: at most 76 columns of 80.
  Width = std::min(Width, Screen.Columns() - 4);
  // The 4 extra rows are the two frame lines, a blank row and the footer. Two lines and three
  // choices make a body of 5 and a height of 9.
  const int Body = static_cast<int>(Box.Lines.size() + Box.Choices.size()) + (Box.Input ? 1 : 0);
  const int Height = std::min(Body + 4, Screen.Rows() - 2);
  const int Top = (Screen.Rows() - Height) / 2, Left = (Screen.Columns() - Width) / 2;
  Screen.Box(Top, Left, Height, Width, kBold);
  const std::u32string Title = Joined<char32_t>({U" ", FromUcs2(Box.Title), U" "});
  Screen.Put(Top, Left + (Width - TextWidth(Title)) / 2, Title, kBold | kReverse, Width - 2);
  int Row = Top + 1;
  for (const std::u16string &Line : Box.Lines) {
    Screen.Put(Row++, Left + 2, FromUcs2(Line), kPlain, Width - 4);
  }
  // Stops short of the footer's row, so when the height was limited by the screen the last choices
  // are not drawn.
  for (std::size_t Index = 0; Index < Box.Choices.size() && Row < Top + Height - 2; Index++) {
    const bool On = Index == Box.Selected;
    Screen.Put(Row++, Left + 2, (On ? U"> " : U"  ") + FromUcs2(Box.Choices[Index]), On ? kReverse : kPlain, Width - 4);
  }
  if (Box.Input) {
    // Masked input shows one star per typed character, so the length stays visible.
    const std::u32string Shown = Box.Masked ? std::u32string(Box.Typed.size(), U'*') : Box.Typed;
    const int Room = Width - 6;
    const std::u32string Tail = TextWidth(Shown) > Room ? Shown.substr(Shown.size() - Room) : Shown;
    Screen.Put(Row, Left + 2, U"[" + Tail + U"_", kReverse, Width - 4);
    Screen.Put(Row++, Left + Width - 3, U"]");
  }
  // Placed from the bottom of the box and not from Row, so it keeps its place just above the frame
  // however much was drawn.
  Screen.Put(Top + Height - 2, Left + 2, FromUcs2(Box.Footer), kDim, Width - 4);
}

}  // namespace setupscreen
