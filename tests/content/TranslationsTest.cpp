// The translated string sources: every language file besides en-US defines
// exactly the translated ids, under the names that en-US gives them, and
// keeps in each text what the forms and the code rely on: the print
// directives, the leading and trailing blanks, empty texts, the width of the
// form column and the language options; string 1 names the language. The
// checks run over whichever translations content/strings/ holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "content/compiler/Diagnostics.h"
#include "content/compiler/StringParser.h"
#include "emulator/support/Ucs2.h"

namespace {

namespace fs = std::filesystem;

const char *const kBaseLanguage = "en-US";

// The thirteen translations, with the name that string 1 of each gives.
struct Language {
  const char *code;
  const char16_t *name;
};

const Language kLanguages[] = {
    {"da-DA", u"Dansk"},    {"de-DE", u"Deutsch"},  {"es-ES", u"Español"},    {"fi-FI", u"Suomi"},
    {"fr-FR", u"Français"}, {"it-IT", u"Italiano"}, {"ja-JA", u"にほんご"},    {"nl-BE", u"Nederlands"},
    {"no-NO", u"Norsk"},    {"pt-PT", u"Português"}, {"sv-SV", u"Svenska"},    {"zh-CN", u"简体中文"},
    {"zh-TW", u"繁体中文"},
};

void PrintTo(const Language &language, std::ostream *os) { *os << language.code; }

// The ids that every translation defines, as runs of consecutive ids.
struct IdRun {
  uint16_t first;
  uint16_t last;
};

const IdRun kTranslatedRuns[] = {
    {1, 1},       {13, 13},     {23, 25},     {31, 40},     {46, 50},     {52, 59},     {61, 61},
    {81, 87},     {92, 95},     {100, 103},   {138, 149},   {197, 198},   {201, 207},   {241, 249},
    {606, 632},   {653, 701},   {703, 742},   {745, 746},   {750, 750},   {752, 754},   {756, 756},
    {758, 761},   {763, 767},   {778, 778},   {780, 780},   {782, 784},   {788, 790},   {792, 793},
    {795, 795},   {801, 801},   {803, 810},   {814, 865},   {870, 891},   {893, 948},   {950, 996},
    {1000, 1000}, {1012, 1043}, {1057, 1084}, {1089, 1089}, {1097, 1117}, {1119, 1149},
};

// The options of "Select Language" and "Select Keyboard Layout", values 0
// to 13 at ids 680 to 693: each language under its own name, the same in
// every package. ja-JA leaves them to en-US.
const IdRun kLanguageOptions = {680, 693};
const char16_t *const kLanguageOptionTexts[] = {
    u"English", u"Deutsch", u"Español", u"Italiano", u"Français", u"日本語",   u"Português",
    u"Dansk",   u"Svenska", u"Nederlands", u"Norsk", u"Suomi",    u"简体中文", u"繁體中文",
};

bool LeavesOutLanguageOptions(const std::string &code) { return code == "ja-JA"; }

std::vector<uint16_t> TranslatedIds(const std::string &code) {
  std::vector<uint16_t> ids;
  for (const IdRun &run : kTranslatedRuns) {
    for (uint32_t id = run.first; id <= run.last; ++id) {
      bool option = id >= kLanguageOptions.first && id <= kLanguageOptions.last;
      if (!(option && LeavesOutLanguageOptions(code))) ids.push_back(static_cast<uint16_t>(id));
    }
  }
  return ids;
}

// ---------------------------------------------------------------------------
// Text checks

// The directives that the print engine would convert, each as written from
// its '%' through the conversion character: flags "-+ ,lL0", digits, '.'
// and '*' may stand between. A '%' ending in any other character prints
// that character and converts nothing, so it is no directive.
std::vector<std::string> Directives(const std::u16string &text) {
  static const std::u16string kBetween = u"-+ ,lL0123456789.*";
  static const std::u16string kConversions = u"duxXpcasSgtr";
  std::vector<std::string> directives;
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] != u'%') continue;
    size_t end = at + 1;
    while (end < text.size() && kBetween.find(text[end]) != std::u16string::npos) ++end;
    if (end < text.size() && kConversions.find(text[end]) != std::u16string::npos) {
      directives.push_back(emu::Utf8FromUcs2(text.substr(at, end - at + 1)));
    }
    at = end < text.size() ? end : text.size();
  }
  return directives;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n'; }

std::u16string LeadingBlanks(const std::u16string &text) {
  size_t n = 0;
  while (n < text.size() && IsBlank(text[n])) ++n;
  return text.substr(0, n);
}

std::u16string TrailingBlanks(const std::u16string &text) {
  size_t n = text.size();
  while (n > 0 && IsBlank(text[n - 1])) --n;
  return text.substr(n);
}

// Screen columns: the CJK ideographs, kana, Hangul and full-width forms take
// two, every other character one.
size_t Columns(const std::u16string &text) {
  size_t columns = 0;
  for (char16_t c : text) {
    bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
                (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                (c >= 0xFFE0 && c <= 0xFFE6);
    columns += wide ? 2 : 1;
  }
  return columns;
}

// The most columns a translation may take where the English text takes
// `base`: half as much again, and at least 40.
size_t ColumnLimit(size_t base) { return std::max<size_t>(base + base / 2, 40); }

// The byte offset of the first sequence that is not well-formed UTF-8 of a
// character within UCS-2 (overlong forms, surrogates, characters beyond
// U+FFFF and cut-off sequences included), or nothing.
std::optional<size_t> FirstBadUtf8(const std::string &bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    unsigned char lead = static_cast<unsigned char>(bytes[at]);
    size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 0;
    if (length == 0 || at + length > bytes.size()) return at;
    uint32_t code = length == 1 ? lead : length == 2 ? (lead & 0x1F) : (lead & 0x0F);
    for (size_t k = 1; k < length; ++k) {
      unsigned char next = static_cast<unsigned char>(bytes[at + k]);
      if ((next & 0xC0) != 0x80) return at;
      code = (code << 6) | (next & 0x3F);
    }
    bool overlong = (length == 2 && code < 0x80) || (length == 3 && code < 0x800);
    if (overlong || (code >= 0xD800 && code <= 0xDFFF)) return at;
    at += length;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Loading

fs::path StringsDirectory() { return fs::path(SETUP_SOURCE_DIR) / "content" / "strings"; }

fs::path SourceOf(const std::string &code) { return StringsDirectory() / (code + ".txt"); }

// One language's source as read and parsed, with the diagnostics of the
// parse and its definitions by id.
struct Strings {
  std::string bytes;
  std::unique_ptr<setupcc::SourceFile> file;
  setupcc::StringSource source;
  std::string diagnostics;
  std::map<uint16_t, const setupcc::StringDefinition *> byId;
};

std::unique_ptr<Strings> Load(const std::string &code) {
  std::ifstream in(SourceOf(code), std::ios::binary);
  if (!in) return nullptr;
  auto strings = std::make_unique<Strings>();
  std::ostringstream bytes;
  bytes << in.rdbuf();
  strings->bytes = bytes.str();
  strings->file = std::make_unique<setupcc::SourceFile>(setupcc::SourceFile{SourceOf(code).string(), strings->bytes});
  setupcc::Reporter reporter;
  strings->source = setupcc::ParseStringSource(*strings->file, reporter);
  for (const setupcc::Diagnostic &d : reporter.diagnostics()) strings->diagnostics += d.Format() + "\n";
  for (const setupcc::StringDefinition &definition : strings->source.strings) {
    strings->byId[definition.id] = &definition;
  }
  return strings;
}

std::string Utf8(const std::u16string &text) { return emu::Utf8FromUcs2(text); }

// ---------------------------------------------------------------------------
// The helpers above, on texts made for them: each check has to be able to
// fail on what a translation could get wrong.

struct DirectiveCase {
  const char *name;
  std::u16string text;
  std::vector<std::string> directives;
};

void PrintTo(const DirectiveCase &c, std::ostream *os) { *os << c.name; }

const DirectiveCase kDirectiveCases[] = {
    {"none", u"Boot Options", {}},
    {"plain conversions in order", u"Slot %d of %s", {"%d", "%s"}},
    {"flags, width and precision belong to it", u"[%-10s] %08lx %.3a %*d", {"%-10s", "%08lx", "%.3a", "%*d"}},
    {"every conversion character", u"%u%x%X%p%c%S%g%t%r", {"%u", "%x", "%X", "%p", "%c", "%S", "%g", "%t", "%r"}},
    {"a percent sign before a bracket converts nothing", u"below (%):", {}},
    {"a percent sign at the end converts nothing", u"charge level 80%", {}},
    {"nor does a doubled one", u"100%% sure", {}},
    {"a blank after the sign is a flag", u"100% sure", {"% s"}},
};

class DirectiveScan : public testing::TestWithParam<DirectiveCase> {};

TEST_P(DirectiveScan, FindsTheConversionsThePrintEngineMakes) {
  EXPECT_EQ(Directives(GetParam().text), GetParam().directives);
}

INSTANTIATE_TEST_SUITE_P(Texts, DirectiveScan, testing::ValuesIn(kDirectiveCases));

struct Utf8Case {
  const char *name;
  std::string bytes;
  std::optional<size_t> firstBad;
};

void PrintTo(const Utf8Case &c, std::ostream *os) { *os << c.name; }

const Utf8Case kUtf8Cases[] = {
    {"ASCII", "Boot Options", std::nullopt},
    {"two- and three-byte characters", "Espa\xC3\xB1ol \xE7\xB9\x81\xE4\xBD\x93", std::nullopt},
    {"Latin-1 byte", "Espa\xF1ol", 4},
    {"overlong slash", "a\xC0\xAF", 1},
    {"overlong three-byte form", "\xE0\x80\xAF", 0},
    {"surrogate", "x\xED\xA0\x80", 1},
    {"beyond UCS-2", "\xF0\x9F\x98\x80", 0},
    {"cut off at the end", "ab\xE6\x97", 2},
    {"stray continuation byte", "a\x80", 1},
};

class Utf8Scan : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Scan, FindsTheFirstBadSequence) { EXPECT_EQ(FirstBadUtf8(GetParam().bytes), GetParam().firstBad); }

INSTANTIATE_TEST_SUITE_P(Texts, Utf8Scan, testing::ValuesIn(kUtf8Cases));

TEST(TextBlanks, LeadingAndTrailingRunsAreTakenWhole) {
  EXPECT_EQ(LeadingBlanks(u"     Replace jumper."), u"     ");
  EXPECT_EQ(TrailingBlanks(u"Spaces are NOT allowed.   "), u"   ");
  EXPECT_EQ(LeadingBlanks(u"Main"), u"");
  EXPECT_EQ(TrailingBlanks(u"a \t"), u" \t");
  EXPECT_EQ(LeadingBlanks(u"  "), u"  ");
}

TEST(TextColumns, WideCharactersTakeTwo) {
  EXPECT_EQ(Columns(u"Suomi"), 5u);
  EXPECT_EQ(Columns(u"日本語"), 6u);
  EXPECT_EQ(Columns(u"にほんご OK"), 11u);
  EXPECT_EQ(ColumnLimit(10), 40u);
  EXPECT_EQ(ColumnLimit(100), 150u);
}

// ---------------------------------------------------------------------------
// The id set and the files

TEST(TranslatedIdSet, HasFortyOneRunsOf517Ids) {
  ASSERT_EQ(std::size(kTranslatedRuns), 41u);
  ASSERT_EQ(std::size(kLanguageOptionTexts), size_t{kLanguageOptions.last - kLanguageOptions.first + 1u});
  for (size_t i = 0; i < std::size(kTranslatedRuns); ++i) {
    EXPECT_LE(kTranslatedRuns[i].first, kTranslatedRuns[i].last) << "run " << i;
    // Runs are separated by at least one untranslated id.
    if (i > 0) EXPECT_GT(kTranslatedRuns[i].first, kTranslatedRuns[i - 1].last + 1) << "run " << i;
  }
  EXPECT_EQ(kTranslatedRuns[0].first, 1);
  EXPECT_EQ(kTranslatedRuns[std::size(kTranslatedRuns) - 1].last, 1149);
  EXPECT_EQ(TranslatedIds("de-DE").size(), 517u);
  EXPECT_EQ(TranslatedIds("ja-JA").size(), 503u);
}

// A file under another code (say da-DK for da-DA) would be built as a
// language of its own and escape every check below.
TEST(StringSources, AreTheBaseOrAKnownTranslation) {
  ASSERT_TRUE(fs::exists(SourceOf(kBaseLanguage))) << SourceOf(kBaseLanguage);
  for (const fs::directory_entry &entry : fs::directory_iterator(StringsDirectory())) {
    if (entry.path().extension() != ".txt") continue;
    std::string code = entry.path().stem().string();
    bool known = code == kBaseLanguage;
    for (const Language &language : kLanguages) known = known || code == language.code;
    EXPECT_TRUE(known) << entry.path() << " is no language of the Setup";
  }
}

// ---------------------------------------------------------------------------
// Each translation against en-US

class Translation : public testing::TestWithParam<Language> {
 protected:
  void SetUp() override {
    translation_ = Load(GetParam().code);
    if (!translation_) GTEST_SKIP() << "no " << GetParam().code << ".txt";
    base_ = Load(kBaseLanguage);
    ASSERT_TRUE(base_) << SourceOf(kBaseLanguage);
    ASSERT_EQ(base_->diagnostics, "");
  }

  // Calls check(id, base text, translated text) for every id defined in
  // both files.
  template <typename Check>
  void ForEachString(Check check) const {
    for (const auto &[id, definition] : translation_->byId) {
      auto base = base_->byId.find(id);
      if (base != base_->byId.end()) check(id, base->second->text, definition->text);
    }
  }

  std::unique_ptr<Strings> base_;
  std::unique_ptr<Strings> translation_;
};

TEST_P(Translation, IsWellFormedUtf8WithinUcs2) {
  std::optional<size_t> bad = FirstBadUtf8(translation_->bytes);
  EXPECT_FALSE(bad.has_value()) << GetParam().code << ".txt: bad UTF-8 at byte " << bad.value_or(0);
}

TEST_P(Translation, ParsesWithoutDiagnostics) {
  EXPECT_EQ(translation_->diagnostics, "");
  EXPECT_EQ(translation_->source.language, GetParam().code);
}

TEST_P(Translation, DefinesExactlyTheTranslatedIds) {
  std::vector<uint16_t> defined;
  for (const auto &[id, definition] : translation_->byId) defined.push_back(id);
  EXPECT_EQ(defined, TranslatedIds(GetParam().code));
}

TEST_P(Translation, UsesTheBaseNameOfEveryId) {
  for (const auto &[id, definition] : translation_->byId) {
    auto base = base_->byId.find(id);
    ASSERT_NE(base, base_->byId.end()) << "id " << id << " is not in en-US";
    EXPECT_EQ(definition->name, base->second->name) << "id " << id;
  }
}

TEST_P(Translation, NamesItsOwnLanguageInString1) {
  auto first = translation_->byId.find(1);
  ASSERT_NE(first, translation_->byId.end());
  EXPECT_EQ(Utf8(first->second->text), Utf8(GetParam().name));
}

TEST_P(Translation, KeepsThePrintDirectivesInOrder) {
  ForEachString([](uint16_t id, const std::u16string &base, const std::u16string &text) {
    EXPECT_EQ(Directives(text), Directives(base)) << "id " << id << ": \"" << Utf8(text) << "\"";
  });
}

TEST_P(Translation, KeepsLeadingAndTrailingBlanks) {
  ForEachString([](uint16_t id, const std::u16string &base, const std::u16string &text) {
    if (base.empty()) return;
    EXPECT_EQ(Utf8(LeadingBlanks(text)), Utf8(LeadingBlanks(base))) << "id " << id << ": \"" << Utf8(text) << "\"";
    EXPECT_EQ(Utf8(TrailingBlanks(text)), Utf8(TrailingBlanks(base))) << "id " << id << ": \"" << Utf8(text) << "\"";
  });
}

// Empty texts are blank lines and value strings that the driver fills; a
// translation that is empty where en-US has text has been lost.
TEST_P(Translation, IsEmptyExactlyWhereTheBaseIs) {
  ForEachString([](uint16_t id, const std::u16string &base, const std::u16string &text) {
    EXPECT_EQ(text.empty(), base.empty()) << "id " << id << ": \"" << Utf8(text) << "\"";
  });
}

TEST_P(Translation, FitsTheColumnOfTheBaseText) {
  ForEachString([](uint16_t id, const std::u16string &base, const std::u16string &text) {
    EXPECT_LE(Columns(text), ColumnLimit(Columns(base))) << "id " << id << ": \"" << Utf8(text) << "\"";
  });
}

TEST_P(Translation, OffersEachLanguageUnderItsOwnName) {
  for (uint16_t id = kLanguageOptions.first; id <= kLanguageOptions.last; ++id) {
    auto option = translation_->byId.find(id);
    if (option == translation_->byId.end()) continue;  // left to en-US
    EXPECT_EQ(Utf8(option->second->text), Utf8(kLanguageOptionTexts[id - kLanguageOptions.first])) << "id " << id;
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, Translation, testing::ValuesIn(kLanguages),
                         [](const testing::TestParamInfo<Language> &info) {
                           std::string name = info.param.code;
                           name.erase(name.find('-'), 1);
                           return name;
                         });

}  // namespace
