// A box over the Setup form: a message, a confirmation, a list to choose
// from or a line to type into. The session opens one, hands it the keys
// until it is answered, and draws it over the form.
#pragma once

#include "emulator/screen/SetupSession.h"

namespace setupscreen {

struct Overlay {
  std::u16string Title;
  std::vector<std::u16string> Lines;
  std::vector<std::u16string> Choices;  // a list; empty otherwise
  std::size_t Selected = 0;
  bool Input = false;  // a line to type into
  std::u32string Typed;
  bool Masked = false;
  std::size_t MaxChars = 0;
  std::u16string Footer;  // the keys the box takes
};

// Draws Box centred over the screen.
void DrawOverlay(Canvas &Screen, const Overlay &Box);

}  // namespace setupscreen
