// The package blocks that the build generated from content/ and linked
// into the driver core: decoded and held against the form sets' openings
// and the en-US strings that the code and the titles use.
#include <gtest/gtest.h>

#include "content/SetupContent.h"
#include "content/SetupStringIds.h"
#include "content/compiler/FormDecoder.h"
#include "content/compiler/PackageBlock.h"
#include "content/compiler/StringDecoder.h"

namespace {

using setupcc::ByteView;
using setupcc::FormatGuid;
namespace model = setupcc::model;

// The id that STR_EMPTY must have, which the "empty" row below pins down together with its empty
// text. All four form sets are expected to carry it as their help.
constexpr uint16_t kEmptyString = 624;
// Three of the four form sets share this class GUID; UefiDrivers has its own in its row.
constexpr const char *kSetupClassGuid = "940591D7-BF74-4A56-AFAC-F7A02BEAE023";

// The pointer carries no size, so the length is taken from the block itself. The view points into
// the linked block.
ByteView BlockBytes(const UINT8 *block) { return ByteView(block, PackageBlockLength(block)); }

// The block's one package, checked to fill the block.
ByteView OnlyPackage(const UINT8 *block, uint8_t type) {
  // EXPECT checks stand here because gtest's ASSERT macros can't be used in a function that
  // returns a value. The empty view for an empty split keeps packages[0] from being read when
  // there is none.
  setupcc::SplitResult split = setupcc::SplitPackageBlock(BlockBytes(block));
  EXPECT_EQ(split.error, "");
  EXPECT_EQ(split.packages.size(), 1u);
  if (split.packages.empty()) return {};
  EXPECT_EQ(split.packages[0].type, type);
  return split.packages[0].bytes;
}

// The static is filled on the first call, so the many string cases share one decode.
const setupcc::DecodedStringPackage &EnglishStrings() {
  static const setupcc::DecodedStringPackage decoded = [] {
    setupcc::SplitResult split = setupcc::SplitPackageBlock(BlockBytes(SetupStringBlock));
    EXPECT_EQ(split.error, "");
    // The first package is taken as the English one; StartsWithEnglish checks that order, and
    // every lookup through Text depends on it.
    setupcc::StringDecodeResult result = setupcc::DecodeStringPackage(split.packages.at(0).bytes);
    EXPECT_EQ(result.error, "");
    return *result.decoded;
  }();
  return decoded;
}

std::u16string Text(uint16_t id) {
  const auto &strings = EnglishStrings().package.strings;
  auto found = strings.find(id);
  // A missing id must not look like an empty text: ids 624 and 1133 are expected to be empty, and
  // a fallback of u"" would let them pass undefined.
  return found == strings.end() ? u"<undefined>" : found->second;
}

// ---------------------------------------------------------------------------
struct OpeningCase {
  const char *name;
  const UINT8 *block;
  const char *guid;
  // The string id in the form set's opening; titleText is what that id must resolve to in English.
  uint16_t title;
  const char16_t *titleText;
  const char *classGuid;
  uint16_t classValue;
};

// gtest finds this overload by argument lookup and prints the case's name in place of the raw
// bytes of the struct.
void PrintTo(const OpeningCase &c, std::ostream *os) { *os << c.name; }

const OpeningCase kOpenings[] = {
    {"UefiDrivers", UefiDriversFormBlock, "23D6D0FE-1F6F-4260-8AE2-5E97BF09B0C9", 1146, u"UEFI Drivers",
     "E58809F8-FBC1-48E2-883A-A30FDC4B441E", 0x00C9},
    {"Advanced", AdvancedFormBlock, "61F90F18-922D-4F5A-BA21-5D11ED8DD1D5", 653, u"Advanced", kSetupClassGuid,
     0x00C8},
    {"Security", SecurityFormBlock, "D6E5D4DD-1537-4680-B804-676FB7E36DB5", 1097, u"Security", kSetupClassGuid,
     0x00C2},
    {"Main", MainFormBlock, "4D2B0B66-3C1E-4115-B810-30EF8669EB08", 815, u"Main", kSetupClassGuid, 0x00C1},
};

class FormSetOpening : public testing::TestWithParam<OpeningCase> {};

TEST_P(FormSetOpening, MatchesItsFormSet) {
  const OpeningCase &c = GetParam();
  ByteView package = OnlyPackage(c.block, 0x02);
  // Four bytes of the block lie outside the package. For Main that is 6551 + 4 = 6555.
  EXPECT_EQ(setupcc::PackageLength(package) + 4, PackageBlockLength(c.block));
  setupcc::FormDecodeResult decoded = setupcc::DecodeFormPackage(package);
  // Must stop the test on failure, since the next line dereferences the optional.
  ASSERT_TRUE(decoded.formSet.has_value()) << decoded.error << " at " << decoded.errorOffset;
  const model::FormSet &formSet = *decoded.formSet;
  EXPECT_EQ(FormatGuid(formSet.guid), c.guid);
  EXPECT_EQ(formSet.title, c.title);
  EXPECT_EQ(Text(formSet.title), c.titleText);
  EXPECT_EQ(formSet.help, kEmptyString);
  ASSERT_EQ(formSet.classGuids.size(), 1u);
  EXPECT_EQ(FormatGuid(formSet.classGuids[0]), c.classGuid);
  EXPECT_EQ(formSet.classValue, c.classValue);
  EXPECT_EQ(formSet.subclassValue, 0x0000);
  ASSERT_GE(formSet.body.size(), 2u);
  // Wrapping the expected store in a Statement gives a value of the node's own type to compare
  // with.
  EXPECT_EQ(formSet.body[0].node, (model::Statement{model::DefaultStore{0, 0}}.node));
  EXPECT_EQ(formSet.body[1].node, (model::Statement{model::DefaultStore{0, 1}}.node));
}

// The raw order of the opening: FORM_SET (one class GUID), class, subclass,
// the two default stores.
TEST_P(FormSetOpening, OpcodesStandInOrder) {
  // Works on the raw operations, so the checks on order and byte positions don't pass through the
  // form set model.
  setupcc::OpTreeResult tree = setupcc::DecodeOpTree(OnlyPackage(GetParam().block, 0x02));
  ASSERT_EQ(tree.error, "");
  ASSERT_EQ(tree.ops.size(), 1u);
  const setupcc::IfrOp &formSet = tree.ops[0];
  EXPECT_EQ(formSet.opcode, 0x0E);
  // 2 bytes of header, 16 of GUID, 2 of title, 2 of help and 1 of flags make 23; one class GUID of
  // 16 brings it to 39.
  EXPECT_EQ(formSet.bytes.size(), 39u);
  // The flags byte, at 2 + 16 + 2 + 2 = 22; its low bits give the number of class GUIDs that
  // follow.
  EXPECT_EQ(formSet.bytes[22], 0x01);
  // 0x5F is the GUID extension opcode, 0x5C the default store.
  const uint8_t opening[] = {0x5F, 0x5F, 0x5C, 0x5C};
  ASSERT_GE(formSet.children.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(formSet.children[i].opcode, opening[i]) << i;
  // Class and subclass share opcode 0x5F and differ in the extension byte after the header and
  // GUID, at 2 + 16 = 18.
  EXPECT_EQ(formSet.children[0].bytes[18], 0x03);
  EXPECT_EQ(formSet.children[1].bytes[18], 0x04);
}

INSTANTIATE_TEST_SUITE_P(FormSets, FormSetOpening, testing::ValuesIn(kOpenings));

// ---------------------------------------------------------------------------
TEST(StringBlock, HoldsWellFormedPackagesFillingTheBlock) {
  setupcc::SplitResult split = setupcc::SplitPackageBlock(BlockBytes(SetupStringBlock));
  ASSERT_EQ(split.error, "");
  ASSERT_FALSE(split.packages.empty());
  for (const setupcc::PackageView &package : split.packages) {
    EXPECT_EQ(package.type, 0x04);
    setupcc::StringDecodeResult decoded = setupcc::DecodeStringPackage(package.bytes);
    // Ends the test on a failed decode, because the lines below read through the decoded result.
    ASSERT_EQ(decoded.error, "") << "package at " << package.offset;
    EXPECT_EQ(decoded.decoded->package.languageName, 1);
    // The fixed fields take 46 bytes, and a language code of five characters with its terminator 6
    // more. The string blocks start right behind them, hence the same number as offset.
    EXPECT_EQ(decoded.decoded->headerSize, 52u);
    EXPECT_EQ(decoded.decoded->stringInfoOffset, 52u);
    for (uint16_t unit : decoded.decoded->languageWindow) EXPECT_EQ(unit, 0);
    for (uint8_t type : decoded.decoded->blockTypes) {
      // UCS-2 string, two-byte skip and end are the block types allowed here.
      EXPECT_TRUE(type == 0x14 || type == 0x21 || type == 0x00) << int{type};
    }
    EXPECT_EQ(decoded.decoded->blockTypes.back(), 0x00);
    // The map is ordered by id, so its last entry holds the highest defined one.
    EXPECT_LE(decoded.decoded->package.strings.rbegin()->first, 1149);
  }
}

TEST(StringBlock, StartsWithEnglish) {
  EXPECT_EQ(EnglishStrings().package.language, "en-US");
  EXPECT_EQ(Text(1), u"English");
}

struct CodeStringCase {
  const char *name;
  uint16_t id;  // from the generated header
  // Written out as a literal so that a renumbered header is noticed even when the text moved along
  // with its id.
  uint16_t expectedId;
  const char16_t *text;
};

void PrintTo(const CodeStringCase &c, std::ostream *os) { *os << c.name; }

// Leading, doubled and trailing blanks belong to the texts and are compared exactly; trimming a
// row here would make it fail.
const CodeStringCase kCodeStrings[] = {
    {"empty", STR_EMPTY, 624, u""},
    {"current setting", STR_CURRENT_SETTING, 736, u"Current Setting:"},
    {"clear hint", STR_CLEAR_SETTING_HINT, 737,
     u"Press the space key followed by the enter key to clear current setting"},
    {"crc failed", STR_FEATURE_BYTE_CRC_FAILED, 741, u"Invalid Feature Byte - CRC failed"},
    {"ok", STR_OK, 814, u"OK"},
    {"build id", STR_BUILD_ID_TITLE, 819, u"Build ID"},
    {"product family", STR_PRODUCT_FAMILY_TITLE, 969, u"Product Family"},
    {"ownership tag", STR_OWNERSHIP_TAG_TITLE, 968, u"Ownership Tag"},
    {"admin password", STR_ADMIN_PASSWORD, 979, u"BIOS Administrator Password"},
    {"power-on password", STR_POWER_ON_PASSWORD, 980, u"POST Power-On Password"},
    {"enter power-on password", STR_ENTER_POWER_ON_PASSWORD, 986, u"Enter POST Power-On Password"},
    {"two blanks inside", STR_PASSWORD_EMPTY, 989, u"Passwords must contain characters.  Please try again."},
    {"trailing blank", STR_PASSWORD_POLICY_ERROR, 993, u"Error : Doesn't meet the Password Policy requirements "},
    {"minimum length", STR_PASSWORD_MIN_LENGTH, 995, u"Password Minimum Length "},
    {"eighteen trailing blanks", STR_PASSWORD_NO_SPACES, 996, u"Spaces are NOT allowed.                  "},
    {"policies", STR_PASSWORD_POLICIES, 1109, u"Password Policies"},
    {"symbol rule", STR_PASSWORD_RULE_SYMBOL, 1110,
     u"At least one symbol is required in Administrator and User passwords"},
    {"lower case rule", STR_PASSWORD_RULE_LOWER_CASE, 1113,
     u"At least one lower case character is required in Administrator and User passwords"},
    {"leading blanks", STR_JUMPER_REMOVED, 1131, u"  Clear Password Jumper has been removed."},
    {"five leading blanks", STR_JUMPER_REPLACE, 1132, u"     Replace jumper to set a password."},
    {"blank line of the jumper box", STR_JUMPER_BLANK_LINE, 1133, u""},
    {"jumper error", STR_JUMPER_ERROR_TITLE, 1134, u"Clear Password Jumper Error"},
    {"confirm", STR_CONFIRM, 1135, u"Confirm"},
};

class CodeString : public testing::TestWithParam<CodeStringCase> {};

TEST_P(CodeString, HasItsNumberAndText) {
  EXPECT_EQ(GetParam().id, GetParam().expectedId);
  EXPECT_EQ(Text(GetParam().id), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(English, CodeString, testing::ValuesIn(kCodeStrings));

}  // namespace
