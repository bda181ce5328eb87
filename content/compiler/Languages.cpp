#include "content/compiler/Languages.h"

namespace setupcc {

namespace {

// The codes are written as the firmware stores them ("ja-JA", "da-DA",
// "sv-SV", "no-NO", "nl-BE"), which are not always the usual tags: the
// platform language that selects a package must match them byte for byte.
constexpr const char *kLanguages[] = {
    "en-US", "da-DA", "de-DE", "es-ES", "fi-FI", "fr-FR", "it-IT",
    "ja-JA", "nl-BE", "no-NO", "pt-PT", "sv-SV", "zh-CN", "zh-TW",
};

// What the translations cover: the texts that the forms show and that the
// driver's dialogs use, 517 ids in 41 runs from the language name (id 1)
// to the last id (1149). Every id outside these runs (the reserved ids
// among them) is read from en-US through the fall-back, so a
// translation that defined one would shadow the base text for nothing,
// and one that missed an id in a run would show English in the middle of
// its own menus.
constexpr IdRun kTranslatedRuns[] = {
    {1, 1},       {13, 13},     {23, 25},     {31, 40},     {46, 50},     {52, 59},     {61, 61},
    {81, 87},     {92, 95},     {100, 103},   {138, 149},   {197, 198},   {201, 207},   {241, 249},
    {606, 632},   {653, 701},   {703, 742},   {745, 746},   {750, 750},   {752, 754},   {756, 756},
    {758, 761},   {763, 767},   {778, 778},   {780, 780},   {782, 784},   {788, 790},   {792, 793},
    {795, 795},   {801, 801},   {803, 810},   {814, 865},   {870, 891},   {893, 948},   {950, 996},
    {1000, 1000}, {1012, 1043}, {1057, 1084}, {1089, 1089}, {1097, 1117}, {1119, 1149},
};

// ja-JA leaves the fourteen language names of "Select Language" and
// "Select Keyboard Layout" (values 0 to 13) to en-US: 503 ids in 42 runs.
constexpr IdRun kJapaneseLeavesOut[] = {{680, 693}};

bool Within(uint16_t id, const std::vector<IdRun> &runs) {
  for (const IdRun &run : runs) {
    if (id >= run.first && id <= run.last) return true;
  }
  return false;
}

}  // namespace

std::span<const char *const> BlockLanguages() { return kLanguages; }

std::string_view BaseLanguage() { return kLanguages[0]; }

std::optional<size_t> LanguagePosition(std::string_view code) {
  for (size_t i = 0; i < std::size(kLanguages); ++i) {
    if (code == kLanguages[i]) return i;
  }
  return std::nullopt;
}

std::string LanguageList() {
  std::string list;
  for (const char *code : kLanguages) list += (list.empty() ? "" : ", ") + std::string(code);
  return list;
}

std::vector<uint16_t> TranslatedIds::Of(std::string_view language) const {
  auto found = leftOut.find(language);
  const std::vector<IdRun> none;
  const std::vector<IdRun> &skipped = found == leftOut.end() ? none : found->second;
  std::vector<uint16_t> ids;
  for (const IdRun &run : runs) {
    for (uint32_t id = run.first; id <= run.last; ++id) {
      if (!Within(static_cast<uint16_t>(id), skipped)) ids.push_back(static_cast<uint16_t>(id));
    }
  }
  return ids;
}

const TranslatedIds &StandardTranslatedIds() {
  static const TranslatedIds ids{
      {std::begin(kTranslatedRuns), std::end(kTranslatedRuns)},
      {{"ja-JA", {std::begin(kJapaneseLeavesOut), std::end(kJapaneseLeavesOut)}}},
  };
  return ids;
}

}  // namespace setupcc
