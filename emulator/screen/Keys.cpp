/*
 * Converts between key presses and the names used in scripts, with one table serving both
 * directions and the help text. Parsing tries the "text:" prefix first, then the table, then a
 * single character, and gives up on the whole script at the first item that fits none of them.
 */
#include "emulator/screen/Keys.h"

#include "emulator/screen/Canvas.h"

namespace setupscreen {
namespace {

struct KeyNameEntry {
  const char *Name;
  KeyPress Press;
};

constexpr KeyNameEntry kNames[] = {
    {"left", {Key::Left}},         {"right", {Key::Right}},    {"up", {Key::Up}},
    {"down", {Key::Down}},         {"pgup", {Key::PageUp}},    {"pgdn", {Key::PageDown}},
    {"home", {Key::Home}},         {"end", {Key::End}},        {"enter", {Key::Enter}},
    {"esc", {Key::Escape}},        {"space", {Key::Space}},    {"plus", {Key::Plus}},
    {"minus", {Key::Minus}},       {"backspace", {Key::Backspace}}, {"tab", {Key::Tab}},
    {"f9", {Key::F9}},             {"f10", {Key::F10}},        {"comma", {Key::Char, U','}},
};

}  // namespace

std::string KeyName(const KeyPress &Press) {
  for (const KeyNameEntry &Entry : kNames) {
    // Code and Char are both compared, so a typed comma is named "comma" and not "text:,", which a
    // script would split.
    if (Entry.Press == Press) {
      return Entry.Name;
    }
  }
  if (Press.Code == Key::Resize) {
    return "resize";
  }
  return "text:" + ToUtf8(std::u32string(1, Press.Char));
}

std::optional<std::vector<KeyPress>> ParseKeyScript(const std::string &Script, std::string *Error) {
  std::vector<KeyPress> Keys;
  if (Script.empty()) {
    return Keys;
  }
  std::size_t At = 0;
  // At may equal the size once, after a trailing comma: "left," yields a final empty item, which
  // is rejected as unknown. The last item sets At one past the size to end the loop.
  while (At <= Script.size()) {
    std::size_t Comma = Script.find(',', At);
    const std::string Item = Script.substr(At, Comma == std::string::npos ? std::string::npos : Comma - At);
    At = Comma == std::string::npos ? Script.size() + 1 : Comma + 1;
    if (Item.rfind("text:", 0) == 0) {
      for (char32_t Char : FromUtf8(Item.substr(5))) {
        Keys.push_back({Key::Char, Char});
      }
      continue;
    }
    bool Known = false;
    for (const KeyNameEntry &Entry : kNames) {
      if (Item == Entry.Name) {
        Keys.push_back(Entry.Press);
        Known = true;
      }
    }
    const std::u32string Single = FromUtf8(Item);
    // Control characters and the space are refused here; a space is written as "space" or inside
    // "text:".
    if (!Known && Single.size() == 1 && Single[0] > U' ') {
      Keys.push_back({Key::Char, Single[0]});
      Known = true;
    }
    if (!Known) {
      *Error = "unknown key '" + Item + "' (" + KeyNamesText() + ")";
      return std::nullopt;
    }
  }
  return Keys;
}

std::string KeyNamesText() {
  std::string Names;
  for (const KeyNameEntry &Entry : kNames) {
    Names += (Names.empty() ? "" : ", ") + std::string(Entry.Name);
  }
  return Names + ", text:WORD, or one character";
}

}  // namespace setupscreen
