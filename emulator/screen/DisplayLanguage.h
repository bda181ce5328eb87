// The menus' language on the notebook: PlatformLang, which the Display
// Language question of Advanced (KQ_SetupLanguage[0]) chooses. The screen
// shows a language as soon as it is chosen; PlatformLang follows the
// question when its store is saved, so a discarded choice changes nothing.
#pragma once

#include <optional>
#include <string>

#include "emulator/browser/BrowserEngine.h"
#include "emulator/machine/Machine.h"

namespace setupscreen {

// The language code of an option of "Select Language" (0 English ...
// 13 Traditional Chinese), as the string packages name them; none for a
// value without an option.
std::optional<std::string> LanguageOfOption(UINT64 Option);

// The language the screen shows: the one chosen but not saved yet when the
// open form set holds such a choice, else PlatformLang (en-US without it).
std::string ShownLanguage(emu::Machine &Machine, const emu::BrowserEngine &Engine);

// After a save: PlatformLang written to match KQ_SetupLanguage[0] when
// they differ.
void FollowSavedLanguage(emu::Machine &Machine);

}  // namespace setupscreen
