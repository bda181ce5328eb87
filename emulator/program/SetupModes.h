// The modes of setupsim that show Setup itself: in the terminal (--setup,
// the default on a terminal), driven by a key script (--keys), and the
// items of one form as a user sees them (--show, --json).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "emulator/machine/Machine.h"
#include "emulator/program/Options.h"

namespace setupsim {

// --lang CODE: PlatformLang written before the first boot, as the Display
// Language question writes it; later boots keep what Setup saved since.
// The variable as it was is kept, so that a code the menus turn out not
// to have leaves nothing behind.
struct LanguageChange {
  std::optional<emu::Variable> Before;  // none: there was no PlatformLang
};
std::shared_ptr<LanguageChange> SetLanguageBeforeBoot(emu::Machine &Machine, const std::string &Code);
// False, with the languages the menus have on standard error, when Code is
// none of them; PlatformLang is then put back as it was.
bool KeepLanguage(emu::Machine &Machine, const std::string &Code, const LanguageChange &Change);

int RunSetup(emu::Machine &Machine, const Options &Parsed);
int RunKeys(emu::Machine &Machine, const Options &Parsed);
int RunShow(emu::Machine &Machine, const Options &Parsed);

}  // namespace setupsim
