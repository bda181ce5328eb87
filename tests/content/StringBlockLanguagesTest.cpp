// The languages of the string block: the generated block holds one package
// for each language whose source exists, in the block's order and under
// its code exactly; each translation's package holds its ids as runs of
// UCS-2 string blocks with a SKIP2 over each gap and END right after id
// 1149. A made-up ja-JA shows the 41 SKIP2 blocks of the language that
// leaves the language names out, and its odd length.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ContentFixture.h"
#include "content/SetupContent.h"
#include "content/compiler/Languages.h"
#include "content/compiler/StringDecoder.h"
#include "emulator/support/Ucs2.h"

namespace {

namespace fs = std::filesystem;

constexpr uint8_t kUcs2 = 0x14;
constexpr uint8_t kSkip2 = 0x21;
constexpr uint8_t kEnd = 0x00;

struct Language {
  const char *code;
  const char16_t *name;  // string 1
};

void PrintTo(const Language &language, std::ostream *os) { *os << language.code; }

const Language kLanguages[] = {
    {"en-US", u"English"},  {"da-DA", u"Dansk"},     {"de-DE", u"Deutsch"},       {"es-ES", u"Espa\u00F1ol"},
    {"fi-FI", u"Suomi"},    {"fr-FR", u"Fran\u00E7ais"}, {"it-IT", u"Italiano"},  {"ja-JA", u"\u306B\u307B\u3093\u3054"},
    {"nl-BE", u"Nederlands"}, {"no-NO", u"Norsk"},   {"pt-PT", u"Portugu\u00EAs"}, {"sv-SV", u"Svenska"},
    {"zh-CN", u"\u7B80\u4F53\u4E2D\u6587"}, {"zh-TW", u"\u7E41\u4F53\u4E2D\u6587"},
};

struct Run {
  uint16_t first;
  uint16_t last;
};

const Run kTranslatedRuns[] = {
    {1, 1},       {13, 13},     {23, 25},     {31, 40},     {46, 50},     {52, 59},     {61, 61},
    {81, 87},     {92, 95},     {100, 103},   {138, 149},   {197, 198},   {201, 207},   {241, 249},
    {606, 632},   {653, 701},   {703, 742},   {745, 746},   {750, 750},   {752, 754},   {756, 756},
    {758, 761},   {763, 767},   {778, 778},   {780, 780},   {782, 784},   {788, 790},   {792, 793},
    {795, 795},   {801, 801},   {803, 810},   {814, 865},   {870, 891},   {893, 948},   {950, 996},
    {1000, 1000}, {1012, 1043}, {1057, 1084}, {1089, 1089}, {1097, 1117}, {1119, 1149},
};

// The ids a language's package defines: every id for en-US, the translated
// runs for the others, ja-JA without the language names 680 to 693.
std::vector<uint16_t> ExpectedIds(const std::string &code) {
  std::vector<uint16_t> ids;
  if (code == "en-US") {
    for (uint16_t id = 1; id <= 1149; ++id) ids.push_back(id);
    return ids;
  }
  for (const Run &run : kTranslatedRuns) {
    for (uint16_t id = run.first; id <= run.last; ++id) {
      if (!(code == "ja-JA" && id >= 680 && id <= 693)) ids.push_back(id);
    }
  }
  return ids;
}

// One UCS-2 block per id, a SKIP2 before each id that does not follow the
// previous one, END after the last.
std::vector<uint8_t> ExpectedBlockTypes(const std::vector<uint16_t> &ids) {
  std::vector<uint8_t> types;
  uint32_t next = 1;
  for (uint16_t id : ids) {
    if (id != next) types.push_back(kSkip2);
    types.push_back(kUcs2);
    next = uint32_t{id} + 1;
  }
  types.push_back(kEnd);
  return types;
}

std::vector<uint16_t> IdsOf(const setupcc::DecodedStringPackage &decoded) {
  std::vector<uint16_t> ids;
  for (const auto &[id, text] : decoded.package.strings) ids.push_back(id);
  return ids;
}

bool SourceExists(const std::string &code) {
  return fs::exists(fs::path(SETUP_SOURCE_DIR) / "content" / "strings" / (code + ".txt"));
}

struct DecodedBlock {
  setupcc::SplitResult split;
  std::vector<setupcc::DecodedStringPackage> packages;
  std::string error;
};

DecodedBlock Decode(setupcc::ByteView block) {
  DecodedBlock result;
  result.split = setupcc::SplitPackageBlock(block);
  result.error = result.split.error;
  for (const setupcc::PackageView &view : result.split.packages) {
    setupcc::StringDecodeResult decoded = setupcc::DecodeStringPackage(view.bytes);
    if (!decoded.decoded) {
      result.error = decoded.error;
      break;
    }
    result.packages.push_back(*decoded.decoded);
  }
  return result;
}

const DecodedBlock &Generated() {
  static const DecodedBlock block = Decode(setupcc::ByteView(SetupStringBlock, PackageBlockLength(SetupStringBlock)));
  return block;
}

const setupcc::DecodedStringPackage *GeneratedPackage(const std::string &code) {
  for (const setupcc::DecodedStringPackage &decoded : Generated().packages) {
    if (decoded.package.language == code) return &decoded;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// The generated block

TEST(StringBlockLanguages, AreTheExistingSourcesInTheBlockOrder) {
  ASSERT_EQ(Generated().error, "");
  std::vector<std::string> expected;
  for (const Language &language : kLanguages) {
    if (SourceExists(language.code)) expected.push_back(language.code);
  }
  std::vector<std::string> stored;
  for (const setupcc::DecodedStringPackage &decoded : Generated().packages) stored.push_back(decoded.package.language);
  EXPECT_EQ(stored, expected);
}

// Back to back, unaligned: each package starts where the one before ends.
TEST(StringBlockLanguages, PackagesFollowOneAnotherWithoutPadding) {
  ASSERT_EQ(Generated().error, "");
  size_t offset = 4;
  for (const setupcc::PackageView &view : Generated().split.packages) {
    EXPECT_EQ(view.offset, offset);
    offset += view.bytes.size();
  }
  EXPECT_EQ(offset, PackageBlockLength(SetupStringBlock));
}

class LanguagePackage : public testing::TestWithParam<Language> {
 protected:
  void SetUp() override {
    if (!SourceExists(GetParam().code)) GTEST_SKIP() << "no " << GetParam().code << ".txt yet";
    decoded_ = GeneratedPackage(GetParam().code);
    ASSERT_NE(decoded_, nullptr) << Generated().error;
  }

  const setupcc::DecodedStringPackage *decoded_ = nullptr;
};

TEST_P(LanguagePackage, HeaderNamesTheLanguage) {
  EXPECT_EQ(decoded_->headerSize, 52u);
  EXPECT_EQ(decoded_->stringInfoOffset, 52u);
  EXPECT_EQ(decoded_->package.languageName, 1);
  EXPECT_TRUE(std::all_of(decoded_->languageWindow.begin(), decoded_->languageWindow.end(),
                          [](uint16_t unit) { return unit == 0; }));
  auto name = decoded_->package.strings.find(1);
  ASSERT_NE(name, decoded_->package.strings.end());
  EXPECT_EQ(emu::Utf8FromUcs2(name->second), emu::Utf8FromUcs2(GetParam().name));
}

TEST_P(LanguagePackage, HoldsItsIdsAsRunsBetweenSkipsAndEndsAfter1149) {
  std::vector<uint16_t> ids = ExpectedIds(GetParam().code);
  EXPECT_EQ(IdsOf(*decoded_), ids);
  EXPECT_EQ(decoded_->blockTypes, ExpectedBlockTypes(ids));
  size_t skips = std::count(decoded_->blockTypes.begin(), decoded_->blockTypes.end(), kSkip2);
  std::string code = GetParam().code;
  EXPECT_EQ(skips, code == "en-US" ? 0u : code == "ja-JA" ? 41u : 40u);
}

INSTANTIATE_TEST_SUITE_P(Languages, LanguagePackage, testing::ValuesIn(kLanguages),
                         [](const testing::TestParamInfo<Language> &info) {
                           std::string name = info.param.code;
                           name.erase(name.find('-'), 1);
                           return name;
                         });

// The compiler's table of translated ids against the runs above.
TEST(TranslatedIdTable, MatchesTheRunsOfEachLanguage) {
  const setupcc::TranslatedIds &table = setupcc::StandardTranslatedIds();
  EXPECT_EQ(table.Of("de-DE").size(), 517u);
  EXPECT_EQ(table.Of("ja-JA").size(), 503u);
  for (const Language &language : kLanguages) {
    if (std::string(language.code) == "en-US") continue;
    EXPECT_EQ(table.Of(language.code), ExpectedIds(language.code)) << language.code;
  }
}

TEST(TranslatedIdTable, LanguagesAreTheBlocksInOrder) {
  std::vector<std::string> codes(setupcc::BlockLanguages().begin(), setupcc::BlockLanguages().end());
  std::vector<std::string> expected;
  for (const Language &language : kLanguages) expected.push_back(language.code);
  EXPECT_EQ(codes, expected);
}

// ---------------------------------------------------------------------------
// A made-up base of 1149 ids, and ja-JA and zh-CN defining exactly their
// ids, compiled with the block's own id table.

std::string Lines(const std::vector<uint16_t> &ids, const char *prefix) {
  std::string text;
  for (uint16_t id : ids) {
    std::string number = std::to_string(id);
    text += number + " STR_" + number + " \"" + prefix + number + "\"\n";
  }
  return text;
}

TEST(JapanesePackage, SkipsFortyOneGapsAndHasAnOddLength) {
  content_test::Sources sources;
  sources.strings = Lines(ExpectedIds("en-US"), "E");
  sources.translations = {{"ja-JA", Lines(ExpectedIds("ja-JA"), "J")}, {"zh-CN", Lines(ExpectedIds("zh-CN"), "Z")}};
  content_test::Compiler compiler;
  content_test::Compiled compiled = compiler.Run(sources);
  ASSERT_TRUE(compiled.output.has_value()) << compiled.Diagnostics();

  DecodedBlock block = Decode(compiled.output->blocks.at(0).bytes);
  ASSERT_EQ(block.error, "");
  ASSERT_EQ(block.packages.size(), 3u);
  const setupcc::DecodedStringPackage &japanese = block.packages[1];
  EXPECT_EQ(japanese.package.language, "ja-JA");
  const std::vector<uint8_t> &types = japanese.blockTypes;
  EXPECT_EQ(std::count(types.begin(), types.end(), kSkip2), 41);
  EXPECT_EQ(std::count(types.begin(), types.end(), kUcs2), 503);
  // Id 679 and 694 are defined, 680 to 693 skipped by one SKIP2.
  EXPECT_EQ(japanese.package.strings.count(679), 1u);
  EXPECT_EQ(japanese.package.strings.count(685), 0u);
  EXPECT_EQ(japanese.package.strings.count(694), 1u);
  EXPECT_EQ(japanese.package.strings.rbegin()->first, 1149);
  EXPECT_EQ(types, ExpectedBlockTypes(ExpectedIds("ja-JA")));
  EXPECT_EQ(japanese.package.strings.at(1149), u"J1149");

  // Header, 545 block-type bytes and two bytes for each character and
  // terminator: odd. zh-CN follows at once, at an odd offset.
  const setupcc::PackageView &ja = block.split.packages[1];
  const setupcc::PackageView &zh = block.split.packages[2];
  EXPECT_EQ(ja.bytes.size() % 2, 1u);
  EXPECT_EQ(zh.offset, ja.offset + ja.bytes.size());
  EXPECT_EQ(block.packages[2].package.language, "zh-CN");
  EXPECT_EQ(std::count(block.packages[2].blockTypes.begin(), block.packages[2].blockTypes.end(), kSkip2), 40);
}

}  // namespace
