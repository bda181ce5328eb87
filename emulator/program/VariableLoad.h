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
#include <vector>

#include "emulator/machine/Machine.h"
#include "emulator/support/InputFile.h"

namespace setupsim {

inline constexpr emu::InputFileLimit kVariablesFileLimit = {"variables file", 64u << 20};

struct VariableLine {
  unsigned Number = 0;  // in the file
  std::u16string Name;
  EFI_GUID Guid{};
  UINT32 Attributes = 0;
  std::vector<UINT8> Bytes;
};

// Read before the boot: false, with Error "PATH: REASON" or
// "PATH:LINE: REASON", for a file that cannot be read (emu::ReadInputFile)
// and for a malformed line or one whose size does not match its bytes.
bool ReadVariablesFile(const std::string &Path, std::vector<VariableLine> &Lines, std::string &Error);

// After the boot: false, with Error "PATH:LINE: ...", at the first line
// that SetVariable refuses; the lines before it stay set.
bool SetVariables(emu::Machine &Machine, const std::string &Path, const std::vector<VariableLine> &Lines,
                  std::string &Error);

}  // namespace setupsim
