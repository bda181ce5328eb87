// setupsim --show FORMSET [FORMID] [--json]: the items of one form as a
// user sees them for the current variables, each with its prompt, value,
// state (shown, grayed, hidden) and the condition that decided it.
//
//   # Main, form 0x0001 "Main", language en-US
//   ref      0x0002 "Update System BIOS"  grayed  by grayoutif SetupMiscMemFlags[0] == 0
//   checkbox 0x0012 "Allow BIOS Updates Using a Network" = "[X]"  shown  (grayoutif ... == 0: false)
//
// With --json the same as one JSON object: formset, form {id, title},
// language, items [{kind, id, prompt, value, state, selectable,
// conditions [{kind, expression, holds}], decidedBy}].
#pragma once

#include <ostream>
#include <string>

#include "emulator/machine/Machine.h"

namespace setupsim {

// The exit status: kExitSuccess, or kExitUsage with Error for a form the
// form set lacks, kExitFailure with Error when the form set did not open.
int PrintFormShow(emu::Machine &Machine, const std::string &FormSet, unsigned FormId, bool Json, std::ostream &Out,
                  std::string &Error);

}  // namespace setupsim
