// The modes of setupsim that show Setup itself: in the terminal (--setup,
// the default on a terminal), driven by a key script (--keys), and the
// items of one form as a user sees them (--show, --json).
#pragma once

#include <string>

#include "emulator/machine/Machine.h"
#include "emulator/program/Options.h"

namespace setupsim {

// --lang CODE: PlatformLang written before the first boot, as the Display
// Language question writes it; later boots keep what Setup saved since.
void SetLanguageBeforeBoot(emu::Machine &Machine, const std::string &Code);
// False, with the languages the menus have on standard error, when Code is
// none of them.
bool HasLanguage(emu::Machine &Machine, const std::string &Code);

int RunSetup(emu::Machine &Machine, const Options &Parsed);
int RunKeys(emu::Machine &Machine, const Options &Parsed);
int RunShow(emu::Machine &Machine, const Options &Parsed);

}  // namespace setupsim
