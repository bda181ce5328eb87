// The lines of a form as a user sees them for the current values: prompt,
// value, help, whether the line is shown, grayed or hidden, and the
// conditions that decided it. The Setup screen draws them; setupsim --show
// prints them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "emulator/browser/BrowserEngine.h"
#include "emulator/machine/Machine.h"

namespace setupscreen {

enum class LineState { Shown, Grayed, Hidden };

struct ConditionState {
  emu::ifr::Condition::Kind Kind;
  std::string Expression;  // KqCpuFlags[0] == 0, NOT ..., question 0x1234 == 1
  bool Holds = false;
};

struct FormLine {
  emu::ifr::Item::Kind ItemKind = emu::ifr::Item::Kind::Subtitle;
  const emu::ifr::Question *Question = nullptr;  // into the engine's form set; null for statements
  std::u16string Prompt;
  std::u16string Value;  // as shown beside the prompt; empty for none
  std::u16string Help;
  LineState State = LineState::Shown;
  bool Selectable = false;  // shown, not grayed, not read-only, a question
  std::vector<ConditionState> Conditions;  // enclosing ones, outermost first
  int DecidedBy = -1;  // index of the condition that hid or grayed it; -1: none holds
};

// Where the texts come from: the open form set's package list, in the
// language Language with the en-US text where it has none.
struct TextSource {
  emu::Machine &Machine;
  EFI_HII_HANDLE Handle;
  std::string Language;
  std::map<EFI_STRING_ID, std::u16string> *Cache = nullptr;  // texts read before, for this list and language

  std::u16string Text(EFI_STRING_ID Id) const;
};

// The language the menus show: PlatformLang, else en-US.
std::string CurrentLanguage(emu::Machine &Machine);

// The lines of the engine's current form (or FormId), hidden ones included.
std::vector<FormLine> FormLines(const emu::BrowserEngine &Engine, const TextSource &Texts, UINT16 FormId = 0);

// The name of a state and of a condition kind, for listings.
const char *StateName(LineState State);
const char *ConditionName(emu::ifr::Condition::Kind Kind);
const char *ItemKindName(const FormLine &Line);

// The emulated clock's date or time as the screen shows it.
std::u16string ClockText(emu::Machine &Machine, const emu::ifr::Question &Entry);

}  // namespace setupscreen
