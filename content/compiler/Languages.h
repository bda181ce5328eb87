// The languages of the string block, and the ids that a translation
// defines.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace setupcc {

// The languages in the order in which the string block stores their
// packages; the first is the base language.
std::span<const char *const> BlockLanguages();
std::string_view BaseLanguage();
// The place of a language in BlockLanguages(), or nothing for a code that
// is none of them.
std::optional<size_t> LanguagePosition(std::string_view code);
// "en-US, da-DA, ..." for diagnostics.
std::string LanguageList();

struct IdRun {
  uint16_t first = 0;
  uint16_t last = 0;
};

// The ids that each translation defines: the same runs for every language,
// less the runs that a language leaves out. The base language defines every
// id; a translation defines these ids and no other.
struct TranslatedIds {
  std::vector<IdRun> runs;
  std::map<std::string, std::vector<IdRun>, std::less<>> leftOut;  // by language

  std::vector<uint16_t> Of(std::string_view language) const;  // increasing
};

// The set that the string block is built with.
const TranslatedIds &StandardTranslatedIds();

}  // namespace setupcc
