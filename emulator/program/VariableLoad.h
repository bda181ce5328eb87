// setupsim --vars FILE: variables given to the notebook once it has booted,
// before the mode runs, in the format of --dump-vars:
//
//   NAME GUID 0xATTRIBUTES SIZE HEXBYTES
//
// (the name is everything before the last four fields). A firmware run
// reports its stores in this format, so that --show answers for the very
// variables that firmware had. Blank lines and lines starting with # are
// passed over.
#pragma once

#include <string>

#include "emulator/machine/Machine.h"

namespace setupsim {

// False, with Error naming the file and the line, when the file cannot be
// read, a line is malformed or its size does not match its bytes, or
// SetVariable refuses one. The lines before a refused one stay set.
bool LoadVariables(emu::Machine &Machine, const std::string &Path, std::string &Error);

}  // namespace setupsim
