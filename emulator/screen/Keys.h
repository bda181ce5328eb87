// The keys of Setup, by name as --keys takes them, and the scripts made of
// them: "right,down,enter,text:1234,f10,y".
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace setupscreen {

enum class Key {
  Left, Right, Up, Down, PageUp, PageDown, Home, End, Enter, Escape, Space, Plus, Minus,
  Backspace, Tab, F9, F10,
  Char,    // a typed character (KeyPress::Char)
  Resize,  // the terminal changed size
};

struct KeyPress {
  Key Code = Key::Enter;
  char32_t Char = 0;  // Key::Char
  bool operator==(const KeyPress &) const = default;
};

// The name --keys and --screens use: "left", "f10", "text:a" for a typed
// character.
std::string KeyName(const KeyPress &Press);

// The keys of a script: names joined by commas. "text:WORD" types WORD (up
// to the next comma; "comma" types one); a single character stands for
// itself ("y"). None, with *Error naming the item, for an unknown name.
std::optional<std::vector<KeyPress>> ParseKeyScript(const std::string &Script, std::string *Error);

// The key names for --help, one line.
std::string KeyNamesText();

}  // namespace setupscreen
