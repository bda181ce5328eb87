// The Setup session in a real terminal, through ncurses (its wide-character
// build, so that the fourteen languages, double-width CJK included, show as
// they should). It only reads keys and copies each drawn canvas out; all
// drawing is the session's.
#pragma once

#include "emulator/screen/SetupSession.h"

namespace setupscreen {

class TerminalFrontend : public Frontend {
 public:
  TerminalFrontend();  // takes over the terminal
  ~TerminalFrontend() override;
  TerminalFrontend(const TerminalFrontend &) = delete;
  TerminalFrontend &operator=(const TerminalFrontend &) = delete;

  int Columns() const override;
  int Rows() const override;
  // Blocks for a key; none when input ends.
  std::optional<KeyPress> NextKey() override;
  void Present(const Canvas &Screen, const std::optional<KeyPress> &Cause) override;
  // Gives the terminal back; the destructor does it too.
  void Close();

 private:
  bool Open_ = false;
};

}  // namespace setupscreen
