// Long information texts spread over the lines of the Main form: the line
// texts land in every display language of the Main form set, and
// SetupMemFlags tells the forms how many lines are in use.
#include <gtest/gtest.h>

#include "SysInfoFixture.h"
#include "sysinfo/InfoSplit.h"

namespace {

using hii_test::Hii;
using hii_test::Variables;
using sysinfo_test::BsRt;

// Feeds texts of known length to the two splitters and checks what reaches the Main form set and
// SetupMemFlags. The text repeats the alphabet, so a piece that starts at the wrong place shows up
// in the comparison. SplitInfoTextInTwo reports in byte 0 of the flags whether it split, and
// SplitInfoTextInLines puts its number of lines in byte 1. The flags variable has to exist
// beforehand: without it neither splitter writes anything.
std::u16string Letters(size_t Length) {
  std::u16string Text;
  for (size_t Index = 0; Index < Length; Index++) {
    Text.push_back(u'a' + Index % 26);
  }
  return Text;
}

class InfoSplitTest : public sysinfo_test::SysInfoFixture {
 protected:
  // Returns the whole variable, so the comparisons also notice a change to a byte that belongs to
  // the other splitter or to neither.
  std::vector<UINT8> MemFlags() const { return sysinfo_test::Bytes(u"SetupMemFlags", gSetupVariableGuid); }
};

struct TWO_CASE {
  size_t Length;
  size_t FirstLength;  // 0: not split
};

class SplitInTwoTest : public InfoSplitTest, public ::testing::WithParamInterface<TWO_CASE> {};

TEST_P(SplitInTwoTest, TextOverFiftyCharactersGoesOnTwoLines) {
  const TWO_CASE &Case = GetParam();
  std::u16string Text = Letters(Case.Length);
  // The splitters take a writable buffer, so they get a copy and the expected pieces are cut from
  // the untouched Text.
  std::u16string Buffer = Text;
  SplitInfoTextInTwo(Buffer.data(), 0x0C, 0x0D);
  if (Case.FirstLength == 0) {
    EXPECT_EQ((std::vector<UINT8>{0, 7, 0x5A, 0x01}), MemFlags());
    // A text that fits on one line is not published here at all; only the flag is brought up to
    // date.
    EXPECT_TRUE(Hii.StringCalls.empty());
    return;
  }
  EXPECT_EQ((std::vector<UINT8>{1, 7, 0x5A, 0x01}), MemFlags());
  for (const char *Language : {"en-US", "fr-FR"}) {
    EXPECT_EQ(Text.substr(0, Case.FirstLength), MainText(848, Language));
    // The first line takes the odd character: 51 letters give 26 and 25, and 161 give 81 and 80.
    EXPECT_EQ(Text.substr(Case.FirstLength), MainText(849, Language));
  }
  EXPECT_EQ(std::nullopt, MainText(848, "x-UEFI-kw"));
}

INSTANTIATE_TEST_SUITE_P(Lengths, SplitInTwoTest,
                         ::testing::Values(TWO_CASE{0, 0}, TWO_CASE{50, 0}, TWO_CASE{51, 26}, TWO_CASE{52, 26},
                                           TWO_CASE{161, 81}));

struct LINES_CASE {
  size_t Length;
  std::vector<size_t> Lines;  // empty: one line, nothing written
};

class SplitInLinesTest : public InfoSplitTest, public ::testing::WithParamInterface<LINES_CASE> {};

// These items are shown by the consecutive Main strings 926 to 930, which lets the test address a
// line as 926 + Line.
const UINT32 FeatureByteItems[INFO_SPLIT_LINE_COUNT] = {0x0F, 0x10, 0x11, 0x12, 0x13};

TEST_P(SplitInLinesTest, TextIsSpreadOverNearlyEqualLines) {
  const LINES_CASE &Case = GetParam();
  std::u16string Text = Letters(Case.Length);
  std::u16string Buffer = Text;
  SplitInfoTextInLines(Buffer.data(), FeatureByteItems);
  // An unsplit text still counts as one line in the flags, although no string is written for it.
  UINT8 LineCount = Case.Lines.empty() ? 1 : (UINT8)Case.Lines.size();
  EXPECT_EQ((std::vector<UINT8>{7, LineCount, 0x5A, 0x01}), MemFlags());
  size_t Start = 0;
  for (size_t Line = 0; Line < INFO_SPLIT_LINE_COUNT; Line++) {
    if (Line < Case.Lines.size()) {
      // The line count is the length over fifty, rounded up and at most five, and the text is then
      // evened out: 101 letters need three lines, filled with 34, 34 and 33.
      EXPECT_EQ(Text.substr(Start, Case.Lines[Line]), MainText(926 + Line)) << "line " << Line;
      Start += Case.Lines[Line];
    } else {
      EXPECT_EQ(std::nullopt, MainText(926 + Line)) << "line " << Line;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, SplitInLinesTest,
                         ::testing::Values(LINES_CASE{30, {}}, LINES_CASE{50, {}}, LINES_CASE{51, {26, 25}},
                                           LINES_CASE{101, {34, 34, 33}}, LINES_CASE{120, {40, 40, 40}},
                                           LINES_CASE{200, {50, 50, 50, 50}},
                                           LINES_CASE{249, {50, 50, 50, 50, 49}},
                                           LINES_CASE{250, {50, 50, 50, 50, 50}},
                                           // Beyond five full lines the text still fits in five.
                                           LINES_CASE{300, {60, 60, 60, 60, 60}}));

TEST_F(InfoSplitTest, FlagsKeepTheirAttributesAndAreNotCreated) {
  Variables.Put(u"SetupMemFlags", gSetupVariableGuid, {0, 0, 0, 0}, BsRt | EFI_VARIABLE_NON_VOLATILE);
  std::u16string Text = Letters(60);
  SplitInfoTextInTwo(Text.data(), 0x0C, 0x0D);
  // Must hold before back() below is used, which needs at least one recorded write.
  ASSERT_EQ(1u, Variables.WritesOf(u"SetupMemFlags"));
  EXPECT_EQ(BsRt | EFI_VARIABLE_NON_VOLATILE, Variables.Writes.back().Attributes);

  // From here on the variable is missing, and both texts are long enough to be split otherwise.
  Variables.Variables.clear();
  Variables.Writes.clear();
  Hii.StringCalls.clear();
  Text = Letters(60);
  SplitInfoTextInTwo(Text.data(), 0x0C, 0x0D);
  Text = Letters(120);
  SplitInfoTextInLines(Text.data(), FeatureByteItems);
  EXPECT_TRUE(Variables.Writes.empty());
  EXPECT_TRUE(Hii.StringCalls.empty());
}

TEST_F(InfoSplitTest, ALineWhoseItemDoesNotResolveIsSkipped) {
  // 0x7A is beyond the item range and 0x74 has no row, so the second and fourth lines have nowhere
  // to go.
  const UINT32 Items[INFO_SPLIT_LINE_COUNT] = {0x0F, 0x7A, 0x11, 0x74, 0x13};
  std::u16string Text = Letters(249);
  std::u16string Buffer = Text;
  SplitInfoTextInLines(Buffer.data(), Items);
  EXPECT_EQ(5, MemFlags()[1]);
  EXPECT_EQ(Text.substr(0, 50), MainText(926));
  EXPECT_EQ(std::nullopt, MainText(927));
  // The skipped line still uses up its letters: the third line starts at letter 100 and not at 50,
  // and the count in the flags stays at five.
  EXPECT_EQ(Text.substr(100, 50), MainText(928));
  EXPECT_EQ(Text.substr(200), MainText(930));
}

}  // namespace
