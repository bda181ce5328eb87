// The flag names that each statement takes, split into the question's own
// flags (EFI_IFR_QUESTION_HEADER.Flags) and the opcode's flags.
#pragma once

#include <cstdint>
#include <string>

#include "content/compiler/Diagnostics.h"
#include "content/compiler/Syntax.h"

namespace setupcc {

struct FlagBits {
  uint8_t question = 0;
  uint8_t op = 0;
  bool displayGiven = false;  // a DISPLAY_ flag was named
};

// Evaluates a flags attribute (null: none given) of a statement; false
// after reporting an unknown flag.
bool EvaluateFlags(const syntax::Value *flags, Keyword keyword, Reporter &reporter, FlagBits &bits);

}  // namespace setupcc
