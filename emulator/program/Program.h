// setupsim as a library: the program's modes over one booted notebook.
// Main.cpp parses the command line and calls RunProgram; tests may call
// the pieces (Options.h, Boot.h, the dumps, emulator/screen/) directly.
#pragma once

#include "emulator/program/Options.h"

namespace setupsim {

// Runs the mode that Parsed chose (Mode::Default: Setup when standard
// input and output are terminals, else the report); the exit status.
int RunProgram(const Options &Parsed);

}  // namespace setupsim
