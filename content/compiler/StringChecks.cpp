/*
 * Checks the string sources of a package block: the order of the languages, the numbering of the
 * base language, and each translation against the base. Every finding goes to the reporter and
 * nothing is changed or returned. The checks are arranged so that one mistake is, where possible,
 * not reported again as the consequence of another.
 */
#include "content/compiler/StringChecks.h"

#include <algorithm>
#include <unordered_map>

#include "content/compiler/PrintDirectives.h"

namespace setupcc {

namespace {

using DefinitionsById = std::unordered_map<uint16_t, const StringDefinition *>;

// The map points into source.strings, which must stay unchanged while it is in use. If an id
// occurs twice, the later definition wins.
DefinitionsById ById(const StringSource &source) {
  DefinitionsById byId;
  for (const StringDefinition &definition : source.strings) byId[definition.id] = &definition;
  return byId;
}

// Any diagnostic counts, whatever its kind. Files are compared by address, not by path.
bool HasDiagnosticsIn(const Reporter &reporter, const SourceFile *file) {
  return std::any_of(reporter.diagnostics().begin(), reporter.diagnostics().end(),
                     [file](const Diagnostic &d) { return d.location.file == file; });
}

// Each step needs the one before: without a base entry there is no name to compare, and under a
// different name the texts need not belong together.
void CheckAgainstBase(const StringDefinition &definition, const DefinitionsById &base, Reporter &reporter) {
  auto found = base.find(definition.id);
  if (found == base.end()) {
    reporter.Report(Diag::StringIdNotInBase, definition.location, {std::to_string(definition.id), definition.name});
    return;
  }
  const StringDefinition &original = *found->second;
  if (original.name != definition.name) {
    reporter.Report(Diag::StringNameMismatch, definition.location,
                    {std::to_string(definition.id), definition.name, original.name});
    return;
  }
  std::vector<std::string> expected = PrintConversions(original.text);
  std::vector<std::string> given = PrintConversions(definition.text);
  // Order matters as well as kind: "%d %s" and "%s %d" differ.
  if (given != expected) {
    reporter.Report(Diag::ConversionsDiffer, definition.textLocation,
                    {std::to_string(definition.id), definition.name, DescribeConversions(given),
                     DescribeConversions(expected)});
  }
}

std::string NameIn(const DefinitionsById &base, uint16_t id) {
  auto found = base.find(id);
  return found == base.end() ? "?" : found->second->name;
}

// Walks the defined and the expected ids side by side up to the first
// that is in one list only.
void CheckIdSet(const StringSource &translation, const std::vector<uint16_t> &expected, const DefinitionsById &base,
                Reporter &reporter) {
  std::vector<const StringDefinition *> defined;  // ids that the base lacks have been reported as such
  for (const StringDefinition &definition : translation.strings) {
    if (base.count(definition.id) != 0) defined.push_back(&definition);
  }
  // Both lists must be in ascending order. Expected 1, 2, 4 against defined 1, 4 stops at index 1,
  // where 2 < 4 means 2 is missing; defined 1, 2, 3, 4 stops at index 2, where 3 is extra. Only
  // this first difference is reported.
  size_t i = 0;
  while (i < defined.size() && i < expected.size() && defined[i]->id == expected[i]) ++i;
  std::string count = std::to_string(expected.size());
  if (i < expected.size() && (i == defined.size() || expected[i] < defined[i]->id)) {
    // Points at the definition before which the id belongs, or at the translation itself when its
    // list ran out.
    SourceLocation where = i < defined.size() ? defined[i]->location : translation.location;
    reporter.Report(Diag::TranslatedIdMissing, where,
                    {translation.language, std::to_string(expected[i]), NameIn(base, expected[i]), count});
  } else if (i < defined.size()) {
    reporter.Report(Diag::TranslatedIdExtra, defined[i]->location,
                    {std::to_string(defined[i]->id), defined[i]->name, translation.language, count});
  }
}

}  // namespace

void CheckLanguages(const std::vector<StringSource> &languages, Reporter &reporter) {
  std::optional<size_t> previous;
  for (size_t i = 0; i < languages.size(); ++i) {
    const StringSource &language = languages[i];
    std::optional<size_t> position = LanguagePosition(language.language);
    if (!position) {
      // An unknown language leaves previous alone, so the next one is compared with the last known
      // language.
      reporter.Report(Diag::BadLanguageCode, language.location, {language.language, LanguageList()});
      continue;
    }
    // The first language has no predecessor and is held only to being the base. From then on
    // positions must rise strictly, so a repeated language is an order error too.
    if (i == 0 && *position != 0) {
      reporter.Report(Diag::BaseLanguageNotFirst, language.location, {language.language, std::string(BaseLanguage())});
    } else if (previous && *position <= *previous) {
      reporter.Report(Diag::LanguageOrder, language.location,
                      {language.language, BlockLanguages()[*previous], LanguageList()});
    }
    // Updated even after an error: positions 0, 3, 1, 2 give one report, for the 1.
    previous = position;
  }
}

void CheckBaseLanguage(const StringSource &base, Reporter &reporter) {
  // A base without id 1 has been reported for its missing language name.
  uint32_t expected = base.strings.empty() ? 1 : base.strings.front().id;
  for (const StringDefinition &definition : base.strings) {
    // Ids 1, 2, 5 report the gap 3 to 4 at the definition of 5.
    if (definition.id > expected) {
      reporter.Report(Diag::BaseLanguageGap, definition.location,
                      {std::to_string(expected), std::to_string(definition.id - 1)});
    }
    // Continues from the id found, so a gap is reported once. The wider type lets 65535 be
    // followed by 65536 instead of wrapping to 0.
    expected = uint32_t{definition.id} + 1;
  }
}

void CheckTranslation(const StringSource &base, const StringSource &translation, const TranslatedIds &translated,
                      Reporter &reporter) {
  // A line that could not be read, or a file under no language of the
  // block, would only be reported once more as a missing or extra id.
  bool readCleanly = !HasDiagnosticsIn(reporter, translation.location.file);
  DefinitionsById baseById = ById(base);
  // Must run after readCleanly is set, since its own reports land in the same file and would
  // otherwise suppress the id set check.
  for (const StringDefinition &definition : translation.strings) CheckAgainstBase(definition, baseById, reporter);
  if (readCleanly) CheckIdSet(translation, translated.Of(translation.language), baseById, reporter);
}

}  // namespace setupcc
