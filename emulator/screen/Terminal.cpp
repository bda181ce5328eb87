/*
 * Turns ncurses input into key presses and paints canvases onto the terminal. The constructor
 * switches the terminal to raw, unechoed input, and Close undoes that once, whether the caller or
 * the destructor gets there first. NextKey sends function keys through a table and other
 * characters through FromCharacter, reading on until one of them yields a key. Present redraws the
 * whole window, clipped to the smaller of canvas and terminal.
 */
#include "emulator/screen/Terminal.h"

#ifndef NCURSES_WIDECHAR
// Has to be defined before ncurses.h is included, or the wide-character calls may not be declared.
#define NCURSES_WIDECHAR 1
#endif
#include <ncurses.h>

#include <clocale>
#include <cstdlib>

namespace setupscreen {
namespace {

struct KeyCode {
  int Code;
  Key Becomes;
};

// A resize travels as a key: the session changes nothing for it, but its next draw uses the new
// COLS and LINES.
constexpr KeyCode kFunctionKeys[] = {
    {KEY_LEFT, Key::Left},       {KEY_RIGHT, Key::Right},   {KEY_UP, Key::Up},       {KEY_DOWN, Key::Down},
    {KEY_PPAGE, Key::PageUp},    {KEY_NPAGE, Key::PageDown}, {KEY_HOME, Key::Home},  {KEY_END, Key::End},
    {KEY_ENTER, Key::Enter},     {KEY_BACKSPACE, Key::Backspace}, {KEY_RESIZE, Key::Resize},
};

std::optional<KeyPress> FromCharacter(wint_t Char) {
  switch (Char) {
    case L'\n':
    case L'\r': return KeyPress{Key::Enter};
    case 27: return KeyPress{Key::Escape};
    case 127:
    case 8: return KeyPress{Key::Backspace};
    case L'\t': return KeyPress{Key::Tab};
    case L'+': return KeyPress{Key::Plus};
    case L'-': return KeyPress{Key::Minus};
    case L' ': return KeyPress{Key::Space};
    default: break;
  }
  // Enter, Tab, Escape and Backspace are already taken above; the remaining control characters
  // give none and NextKey skips them.
  if (Char < 0x20) {
    return std::nullopt;
  }
  return KeyPress{Key::Char, static_cast<char32_t>(Char)};
}

attr_t AttributesOf(unsigned Look) {
  attr_t Out = A_NORMAL;
  Out |= (Look & kBold) != 0 ? A_BOLD : 0;
  Out |= (Look & kDim) != 0 ? A_DIM : 0;
  Out |= (Look & kReverse) != 0 ? A_REVERSE : 0;
  return Out;
}

}  // namespace

TerminalFrontend::TerminalFrontend() {
  // Before initscr, so that ncurses uses the user's character encoding.
  std::setlocale(LC_ALL, "");
  // In milliseconds, and read when ncurses starts; the 0 keeps a value the user has already set.
  setenv("ESCDELAY", "25", 0);  // Esc alone is a key of its own here
  initscr();
  raw();
  noecho();
  // Without this an arrow key arrives as an escape sequence, whose first character would read as
  // Escape.
  keypad(stdscr, TRUE);
  curs_set(0);
  Open_ = true;
}

TerminalFrontend::~TerminalFrontend() { Close(); }

void TerminalFrontend::Close() {
  if (Open_) {
    endwin();
    Open_ = false;
  }
}

int TerminalFrontend::Columns() const { return COLS; }
int TerminalFrontend::Rows() const { return LINES; }

std::optional<KeyPress> TerminalFrontend::NextKey() {
  for (;;) {
    wint_t Char = 0;
    const int Kind = get_wch(&Char);
    if (Kind == ERR) {
      return std::nullopt;
    }
    if (Kind == KEY_CODE_YES) {
      if (Char == KEY_F(9) || Char == KEY_F(10)) {
        return KeyPress{Char == KEY_F(9) ? Key::F9 : Key::F10};
      }
      for (const KeyCode &Each : kFunctionKeys) {
        if (Each.Code == static_cast<int>(Char)) {
          return KeyPress{Each.Becomes};
        }
      }
      continue;
    }
    if (Char == 3) {  // Ctrl-C in raw mode: leave as Esc would ask to
      return KeyPress{Key::Escape};
    }
    if (std::optional<KeyPress> Press = FromCharacter(Char)) {
      return Press;
    }
  }
}

void TerminalFrontend::Present(const Canvas &Screen, const std::optional<KeyPress> &) {
  erase();
  for (int Row = 0; Row < Screen.Rows() && Row < LINES; Row++) {
    for (int Column = 0; Column < Screen.Columns() && Column < COLS; Column++) {
      const Cell &Each = Screen.At(Row, Column);
      // The wide character to the left already covers this column; writing here would damage it.
      if (Each.Continuation) {
        continue;
      }
      wchar_t Text[2] = {static_cast<wchar_t>(Each.Char), 0};
      cchar_t Drawn;
      setcchar(&Drawn, Text, AttributesOf(Each.Attributes), 0, nullptr);
      mvadd_wch(Row, Column, &Drawn);
    }
  }
  refresh();
}

}  // namespace setupscreen
