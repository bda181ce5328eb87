// The en-US string package of the generated string block: its header, one
// UCS-2 block for every id from 1 to 1149 and nothing else, the 61 empty
// texts, the texts that the driver's code, its information lines and the
// forms rely on, and the place of the Main and UEFI Drivers form texts in
// the id set that translations cover.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "FormListing.h"

namespace {

namespace model = setupcc::model;

// Serves as both the highest id and the number of strings, which holds only while the ids run from
// 1 without a gap.
constexpr uint16_t kLastId = 1149;

const setupcc::DecodedStringPackage &English() {
  // The block is decoded once, on the first call, and every later caller shares the result. A
  // decode error is therefore reported in whichever test asks first. The check is EXPECT because
  // ASSERT needs a function that returns void.
  static const setupcc::DecodedStringPackage decoded = [] {
    setupcc::StringDecodeResult result = setupcc::DecodeStringPackage(content_test::FirstPackage(SetupStringBlock));
    EXPECT_EQ(result.error, "");
    // After a failed decode the tests get an empty package, so they fail on their own checks
    // instead of reading a missing value.
    return result.decoded.value_or(setupcc::DecodedStringPackage{});
  }();
  return decoded;
}

TEST(EnUsStrings, HeaderNamesTheLanguage) {
  EXPECT_EQ(English().package.language, "en-US");
  // The fixed part of a UEFI string package header takes 46 bytes: 4 + 4 + 4, a 32-byte language
  // window and a 2-byte name id. "en-US" with its terminator adds 6, which gives 52. The string
  // blocks follow at once, so the offset below is the same number.
  EXPECT_EQ(English().headerSize, 52u);
  EXPECT_EQ(English().stringInfoOffset, 52u);
  EXPECT_EQ(English().package.languageName, 1);
  for (uint16_t unit : English().languageWindow) EXPECT_EQ(unit, 0);
}

// One EFI_HII_SIBT_STRING_UCS2 block per id, no SKIP block, END last.
TEST(EnUsStrings, DefinesEveryIdFromOneTo1149) {
  const std::vector<uint8_t> &types = English().blockTypes;
  // 1149 string blocks and the END block make 1150. This must be an ASSERT, since the loop below
  // indexes the vector up to kLastId - 1.
  ASSERT_EQ(types.size(), kLastId + 1u);
  for (size_t i = 0; i < kLastId; ++i) ASSERT_EQ(types[i], 0x14) << "block " << i;
  EXPECT_EQ(types.back(), 0x00);
  const auto &strings = English().package.strings;
  // The keys are distinct integers, so a count of 1149 with 1 as the first and 1149 as the last
  // leaves no room for a gap.
  ASSERT_EQ(strings.size(), kLastId);
  EXPECT_EQ(strings.begin()->first, 1);
  EXPECT_EQ(strings.rbegin()->first, kLastId);
}

TEST(EnUsStrings, ExactlySixtyOneAreEmpty) {
  std::set<uint16_t> empty;
  for (const auto &[id, text] : English().package.strings) {
    if (text.empty()) empty.insert(id);
  }
  EXPECT_EQ(empty.size(), 61u);
  EXPECT_EQ(empty.count(624), 1u);
  EXPECT_EQ(empty.count(1133), 1u);
}

struct TextCase {
  uint16_t id;
  const char16_t *text;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TextCase. A failing case is then labelled with its string id.
void PrintTo(const TextCase &c, std::ostream *os) { *os << c.id; }

// Leading, trailing and doubled spaces belong to the expected texts, as in 729, 989 and 996;
// trimming them breaks the match.
const TextCase kTexts[] = {
    // Language name, titles, the common blank.
    {1, u"English"},
    {624, u""},
    {653, u"Advanced"},
    {815, u"Main"},
    {1097, u"Security"},
    {1146, u"UEFI Drivers"},
    // Information lines: the placeholders until the refresh fills them.
    {845, u"1234567890-1234567890"},
    {888, u"UNKNOWN"},
    {890, u"Never Checked"},
    {1147, u"3rd Party Option ROM Management"},
    // "Select Language" and its fourteen options.
    {679, u"Select Language"},
    {680, u"English"},
    {681, u"Deutsch"},
    {682, u"Espa\u00F1ol"},
    {683, u"Italiano"},
    {684, u"Fran\u00E7ais"},
    {685, u"\u65E5\u672C\u8A9E"},
    {686, u"Portugu\u00EAs"},
    {687, u"Dansk"},
    {688, u"Svenska"},
    {689, u"Nederlands"},
    {690, u"Norsk"},
    {691, u"Suomi"},
    {692, u"\u7B80\u4F53\u4E2D\u6587"},
    {693, u"\u7E41\u9AD4\u4E2D\u6587"},
    {729, u"    Requires BIOS Administrator Password to be configured and Secure Boot to be enabled."},
    // The ids that the code uses directly.
    {736, u"Current Setting:"},
    {737, u"Press the space key followed by the enter key to clear current setting"},
    {741, u"Invalid Feature Byte - CRC failed"},
    {814, u"OK"},
    {819, u"Build ID"},
    {825, u"System Board CT Number"},
    {827, u"SKU Number"},
    {865, u"Product Name"},
    {874, u"Serial Number"},
    {925, u"Feature Byte"},
    {969, u"Product Family"},
    {967, u"Asset Tracking Number"},
    {968, u"Ownership Tag"},
    {979, u"BIOS Administrator Password"},
    {980, u"POST Power-On Password"},
    {982, u"Change BIOS Administrator Password"},
    {984, u"Change POST Power-On Password"},
    {985, u"Enter BIOS Administrator Password"},
    {986, u"Enter POST Power-On Password"},
    {987, u"Please re-enter your password to confirm"},
    {988, u"Passwords are not the same, Please try again"},
    {989, u"Passwords must contain characters.  Please try again."},
    {990, u"Please type in your old password"},
    {991, u"Please type in your new password"},
    {992, u"Invalid Password"},
    {993, u"Error : Doesn't meet the Password Policy requirements "},
    {994, u"Please select another password that meets all of the following criteria "},
    {995, u"Password Minimum Length "},
    {996, u"Spaces are NOT allowed.                  "},
    {1109, u"Password Policies"},
    {1110, u"At least one symbol is required in Administrator and User passwords"},
    {1111, u"At least one number is required in Administrator and User passwords"},
    {1112, u"At least one upper case character is required in Administrator and User passwords"},
    {1113, u"At least one lower case character is required in Administrator and User passwords"},
    {1131, u"  Clear Password Jumper has been removed."},
    {1132, u"     Replace jumper to set a password."},
    {1133, u""},
    {1134, u"Clear Password Jumper Error"},
    {1135, u"Confirm"},
};

class EnUsText : public testing::TestWithParam<TextCase> {};

TEST_P(EnUsText, IsExact) {
  auto found = English().package.strings.find(GetParam().id);
  // Stops the test for a missing id before the iterator is dereferenced below.
  ASSERT_NE(found, English().package.strings.end());
  // Both sides go through the same conversion, so a mismatch prints as readable text and not as
  // UCS-2 units.
  EXPECT_EQ(emu::Utf8FromUcs2(found->second), emu::Utf8FromUcs2(GetParam().text));
}

// Cases are numbered by row: Quoted/EnUsText.IsExact/0 is id 1. A row inserted in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Quoted, EnUsText, testing::ValuesIn(kTexts));

// ---------------------------------------------------------------------------
// The string ids of a form set: those a user reads on a form (titles,
// prompts, subtitles, option texts) and the rest (helps, value strings).
struct FormStrings {
  // An id may land in both sets when one string serves as a prompt and as a help.
  std::set<uint16_t> shown;
  std::set<uint16_t> other;
};

// Walks the statements depth first and adds to what is already in out. A statement kind without a
// branch below is passed over silently, so a new kind that carries strings needs its own branch.
void Gather(const std::vector<model::Statement> &body, FormStrings &out) {
  auto question = [&](const model::QuestionHeader &q) {
    out.shown.insert(q.prompt);
    out.other.insert(q.help);
  };
  for (const model::Statement &statement : body) {
    std::visit(
        [&](const auto &node) {
          using T = std::decay_t<decltype(node)>;
          // The branches must be if constexpr: the lambda is instantiated for each node type, and
          // a plain if would require every type to have all the members named here.
          if constexpr (std::is_same_v<T, model::Form>) {
            out.shown.insert(node.title);
            Gather(node.body, out);
          } else if constexpr (std::is_same_v<T, model::Condition>) {
            // Conditions are not evaluated; statements inside count even if the condition would
            // hide them at run time.
            Gather(node.body, out);
          } else if constexpr (std::is_same_v<T, model::Subtitle>) {
            out.shown.insert(node.prompt);
            out.other.insert(node.help);
          } else if constexpr (std::is_same_v<T, model::Text>) {
            out.shown.insert(node.prompt);
            // The second text of a Text statement counts as a value, so the translation test does
            // not cover it.
            out.other.insert({node.help, node.text});
          } else if constexpr (std::is_same_v<T, model::OneOf>) {
            question(node.range.question);
            for (const model::Option &option : node.options) out.shown.insert(option.text);
          } else if constexpr (std::is_same_v<T, model::Numeric>) {
            question(node.range.question);
          } else if constexpr (std::is_same_v<T, model::Ref> || std::is_same_v<T, model::Action> ||
                               std::is_same_v<T, model::CheckBox> || std::is_same_v<T, model::DateTime>) {
            question(node.question);
          }
        },
        statement.node);
  }
}

FormStrings StringsOf(const UINT8 *block) {
  FormStrings strings;
  std::optional<model::FormSet> formSet = content_test::DecodedFormSet(block);
  EXPECT_TRUE(formSet.has_value());
  // The failure is already recorded; the empty result just keeps the callers' loops from running.
  if (!formSet) return strings;
  strings.shown.insert(formSet->title);
  strings.other.insert(formSet->help);
  Gather(formSet->body, strings);
  // Id 0 means that no string is given. The package starts at id 1, so a 0 left here would fail
  // the lookup.
  strings.shown.erase(0);
  strings.other.erase(0);
  return strings;
}

TEST(EnUsStrings, DefineEveryIdThatAFormSetNames) {
  for (const UINT8 *block : {MainFormBlock, UefiDriversFormBlock, SecurityFormBlock, AdvancedFormBlock}) {
    FormStrings strings = StringsOf(block);
    for (const std::set<uint16_t> *ids : {&strings.shown, &strings.other}) {
      for (uint16_t id : *ids) EXPECT_EQ(English().package.strings.count(id), 1u) << "string " << id;
    }
  }
}

// The runs of ids that the other languages translate.
bool Translated(uint16_t id) {
  // Both ends are inclusive and a single id is written as a pair of equals. For example, 624 lies
  // in 606 to 632, while 702 falls between 701 and 703 and is not translated.
  static const std::pair<uint16_t, uint16_t> kRuns[] = {
      {1, 1},       {13, 13},     {23, 25},     {31, 40},     {46, 50},     {52, 59},     {61, 61},
      {81, 87},     {92, 95},     {100, 103},   {138, 149},   {197, 198},   {201, 207},   {241, 249},
      {606, 632},   {653, 701},   {703, 742},   {745, 746},   {750, 750},   {752, 754},   {756, 756},
      {758, 761},   {763, 767},   {778, 778},   {780, 780},   {782, 784},   {788, 790},   {792, 793},
      {795, 795},   {801, 801},   {803, 810},   {814, 865},   {870, 891},   {893, 948},   {950, 996},
      {1000, 1000}, {1012, 1043}, {1057, 1084}, {1089, 1089}, {1097, 1117}, {1119, 1149},
  };
  for (const auto &[first, last] : kRuns) {
    if (id >= first && id <= last) return true;
  }
  return false;
}

TEST(EnUsStrings, TextsShownOnMainAndUefiDriversFormsAreTranslatable) {
  for (const UINT8 *block : {MainFormBlock, UefiDriversFormBlock}) {
    // The loop binds to a member of the temporary FormStrings, which keeps the whole object alive
    // until the loop ends. Helps and value strings are left out of this check.
    for (uint16_t id : StringsOf(block).shown) EXPECT_TRUE(Translated(id)) << "string " << id;
  }
}

}  // namespace
