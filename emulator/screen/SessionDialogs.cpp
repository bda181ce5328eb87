#include "emulator/screen/SessionDialogs.h"

namespace setupscreen {
namespace {

std::vector<std::u16string> LinesOf(const emu::Dialog &Shown) {
  std::vector<std::u16string> Lines;
  for (const emu::DialogLine &Line : Shown.Lines) {
    Lines.push_back(Line.Text);
  }
  return Lines;
}

std::u16string Utf16(const std::u32string &Text) {
  std::u16string Out;
  for (char32_t Char : Text) {
    Out += Char <= 0xFFFF ? static_cast<char16_t>(Char) : u'\uFFFD';
  }
  return Out;
}

}  // namespace

// A message with one button or none is confirmed with enter; with several,
// the user picks one (Selection: its index). Input dialogs give the typed
// text, or escape.
emu::DialogAnswer SessionDialogs::Present(const emu::Dialog &Shown) {
  const std::u16string Title = Shown.Title.empty() ? u"Setup" : Shown.Title;
  if (Shown.TakesInput()) {
    std::optional<std::u32string> Typed =
        Session_.EnterText(Title, LinesOf(Shown), Shown.MaxChars != 0 ? Shown.MaxChars : 64, Shown.Masked);
    if (!Typed) {
      return emu::DialogAnswer::Esc();
    }
    emu::DialogAnswer Answer = emu::DialogAnswer::Typed(Utf16(*Typed));
    std::fill(Typed->begin(), Typed->end(), U'\0');  // a password leaves no copy behind here
    return Answer;
  }
  if (Shown.Buttons.size() > 1) {
    std::vector<std::u16string> Lines = LinesOf(Shown);
    std::optional<std::size_t> Picked = Session_.Choose(Title, Shown.Buttons, 0, Lines);
    if (!Picked) {
      return emu::DialogAnswer::Esc();
    }
    emu::DialogAnswer Answer = emu::DialogAnswer::Enter();
    Answer.Selection = *Picked;
    return Answer;
  }
  return Session_.Acknowledge(Title, LinesOf(Shown)) ? emu::DialogAnswer::Enter() : emu::DialogAnswer::Esc();
}

}  // namespace setupscreen
