/*
 * Translates between the option number stored by the language question and a language code. The
 * screen prefers a choice edited in the open store but not yet saved, and otherwise takes
 * PlatformLang. Once the store has been saved, the variable's first byte is read back and
 * PlatformLang is brought into line with it.
 */
#include "emulator/screen/DisplayLanguage.h"

#include "emulator/screen/FormLines.h"
#include "platform/SetupProtocols.h"

namespace setupscreen {
namespace {

// In the order of the question's options.
constexpr const char *kLanguages[] = {"en-US", "de-DE", "es-ES", "it-IT", "fr-FR", "ja-JA", "pt-PT",
                                      "da-DA", "sv-SV", "nl-BE", "no-NO", "fi-FI", "zh-CN", "zh-TW"};

constexpr std::u16string_view kStore = u"KQ_SetupLanguage";

}  // namespace

std::optional<std::string> LanguageOfOption(UINT64 Option) {
  if (Option >= std::size(kLanguages)) {
    return std::nullopt;
  }
  return kLanguages[Option];
}

std::string ShownLanguage(emu::Machine &Machine, const emu::BrowserEngine &Engine) {
  const emu::StoreCopy *Store = Engine.IsOpen() ? Engine.FindStore(gSetupVariableGuid, kStore) : nullptr;
  // Only a byte that differs from its loaded value counts as a choice, so an untouched question
  // leaves PlatformLang in charge.
  if (Store != nullptr && !Store->Edit.empty() && Store->Edit[0] != Store->Loaded[0]) {
    if (std::optional<std::string> Chosen = LanguageOfOption(Store->Edit[0])) {
      return *Chosen;
    }
  }
  return CurrentLanguage(Machine);
}

void FollowSavedLanguage(emu::Machine &Machine) {
  const emu::Variable *Saved = Machine.Variables().Find(kStore, gSetupVariableGuid);
  std::optional<std::string> Code = Saved != nullptr && !Saved->Data.empty() ? LanguageOfOption(Saved->Data[0])
                                                                             : std::nullopt;
  // An option past the table, such as 14, gives no code and leaves PlatformLang alone.
  if (!Code || *Code == CurrentLanguage(Machine)) {
    return;
  }
  // The size includes the terminating null: "en-US" is written as 6 bytes.
  Machine.Variables().SetVariable(u"PlatformLang", &gEfiGlobalVariableGuid,
                                  EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS |
                                      EFI_VARIABLE_RUNTIME_ACCESS,
                                  Code->size() + 1, Code->c_str());
}

}  // namespace setupscreen
