// The host support library that the emulator and the content compiler
// share: GUIDs in registry form, UTF-8 and UCS-2, hex digits and numbers,
// variable attribute names.
#include <gtest/gtest.h>

#include <cstring>

#include "emulator/support/Guids.h"
#include "emulator/support/Hex.h"
#include "emulator/support/Ucs2.h"
#include "emulator/support/VariableAttributes.h"
#include "platform/HiiDatabase.h"

namespace {

// Runs the conversions in both directions where there are two, so that text which is read must
// also be written back the same. Refused input is tabled with what must remain afterwards: a GUID
// left as it was, or an empty text with the fault and its place. MemoryBytes serves the GUID tests
// by showing the raw bytes, since a parser and a formatter that shared one byte-order mistake
// would still agree with each other.
std::string MemoryBytes(const EFI_GUID &Guid) {
  UINT8 Bytes[sizeof(EFI_GUID)];
  std::memcpy(Bytes, &Guid, sizeof(Bytes));
  std::string Text;
  for (UINT8 Byte : Bytes) {
    Text += (Text.empty() ? "" : " ") + emu::HexDigits(Byte, 2);
  }
  return Text;
}

TEST(Guid, StoresTheFirstThreeFieldsLittleEndian) {
  EFI_GUID Guid{};
  ASSERT_TRUE(emu::ParseGuid("4D2B0B66-3C1E-4115-B810-30EF8669EB08", &Guid));
  // The field 4D2B0B66 lies in memory as 66 0B 2B 4D and 3C1E as 1E 3C, while the last eight bytes
  // keep the order in which they are written.
  EXPECT_EQ(MemoryBytes(Guid), "66 0B 2B 4D 1E 3C 15 41 B8 10 30 EF 86 69 EB 08");
  EXPECT_EQ(emu::FormatGuid(Guid), "4D2B0B66-3C1E-4115-B810-30EF8669EB08");
}

TEST(Guid, AcceptsLowerCaseAndFormatsUpperCase) {
  EFI_GUID Guid{};
  ASSERT_TRUE(emu::ParseGuid("0f0b1735-87a0-4193-b266-538c38af48ce", &Guid));
  EXPECT_EQ(emu::FormatGuid(Guid), "0F0B1735-87A0-4193-B266-538C38AF48CE");
}

// A platform header's GUID reads back to the same value, and is named.
TEST(Guid, ReadsWhatItFormats) {
  EFI_GUID Read{};
  ASSERT_TRUE(emu::ParseGuid(emu::FormatGuid(gEfiHiiDatabaseProtocolGuid), &Read));
  EXPECT_TRUE(GuidEquals(Read, gEfiHiiDatabaseProtocolGuid));
  EXPECT_STREQ(emu::KnownGuidName(Read), "EfiHiiDatabaseProtocol");
  // A GUID without a known name is described by its digits, each field padded with zeros to its
  // full width.
  EXPECT_EQ(emu::DescribeGuid(EFI_GUID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}), "00000001-0002-0003-0405-060708090A0B");
}

struct BadGuidCase {
  const char *name;
  const char *text;
};

void PrintTo(const BadGuidCase &c, std::ostream *os) { *os << c.name; }

// The misplaced dash keeps the length at 36 and the dashes at four, so only their positions give
// it away. The sign matters because library routines such as strtoul accept one before the digits.
const BadGuidCase kBadGuids[] = {
    {"dash missing", "4D2B0B663C1E-4115-B810-30EF8669EB08"},
    {"dash misplaced", "4D2B0B6-63C1E-4115-B810-30EF8669EB08"},
    {"non-hex digit", "4D2B0B66-3C1E-4115-B810-30EF8669EB0G"},
    {"one digit short", "4D2B0B66-3C1E-4115-B810-30EF8669EB0"},
    {"one digit long", "4D2B0B66-3C1E-4115-B810-30EF8669EB080"},
    {"sign in a field", "+D2B0B66-3C1E-4115-B810-30EF8669EB08"},
    {"empty", ""},
};

class BadGuid : public testing::TestWithParam<BadGuidCase> {};

// The GUID starts with a real value so that a partial write shows. The text ending in G is good up
// to its last character, so nothing may be stored until the whole text has been read.
TEST_P(BadGuid, IsRefusedAndLeavesTheGuidAlone) {
  EFI_GUID Guid = gEfiHiiDatabaseProtocolGuid;
  EXPECT_FALSE(emu::ParseGuid(GetParam().text, &Guid));
  EXPECT_TRUE(GuidEquals(Guid, gEfiHiiDatabaseProtocolGuid));
}

// The case names contain spaces, which GoogleTest does not allow in test names, so the cases are
// numbered and PrintTo supplies the name.
INSTANTIATE_TEST_SUITE_P(Texts, BadGuid, testing::ValuesIn(kBadGuids));

// The lexer finds a GUID at the start of the rest of a line.
TEST(Guid, StartsWithLooksAtTheFirst36CharactersOnly) {
  EXPECT_TRUE(emu::StartsWithGuid("4D2B0B66-3C1E-4115-B810-30EF8669EB08;"));
  // This text has 35 characters, one too few.
  EXPECT_FALSE(emu::StartsWithGuid("4D2B0B66-3C1E-4115-B810-30EF8669EB0"));
  EXPECT_FALSE(emu::StartsWithGuid("4D2B0B66-3C1E-4115-B810_30EF8669EB08;"));
}

// ---------------------------------------------------------------------------
struct Utf8Case {
  const char *name;
  const char *utf8;
  std::u16string ucs2;
  emu::Utf8Fault fault;
  // The byte offset at which the faulty sequence starts, not the byte that breaks it: "x\xC3y"
  // gives 1, the lead byte, though the y after it is what is wrong.
  size_t faultOffset;
  // Set only for a well-formed character that UCS-2 cannot hold; malformed input reports 0.
  char32_t codePoint = 0;
};

void PrintTo(const Utf8Case &c, std::ostream *os) { *os << c.name; }

// Malformed is kept apart from OutsideUcs2. F0 9F 98 80 is sound UTF-8 for U+1F600 and merely too
// large, whereas F4 90 80 80 would be 0x110000, past the last code point. C0 AF spells '/' in two
// bytes instead of one, and ED A0 80 would give the surrogate U+D800.
const Utf8Case kUtf8[] = {
    {"ASCII", "OK", u"OK", emu::Utf8Fault::None, 0},
    {"empty", "", u"", emu::Utf8Fault::None, 0},
    {"two-byte sequence", "Espa\xC3\xB1ol", u"Espa\u00F1ol", emu::Utf8Fault::None, 0},
    {"three-byte sequences", "\xE7\xAE\x80\xE4\xBD\x93", u"\u7B80\u4F53", emu::Utf8Fault::None, 0},
    {"registered sign", "Absolute\xC2\xAE", u"Absolute\u00AE", emu::Utf8Fault::None, 0},
    {"last character of UCS-2", "\xEF\xBF\xBF", u"\uFFFF", emu::Utf8Fault::None, 0},
    {"four-byte sequence", "a\xF0\x9F\x98\x80", u"", emu::Utf8Fault::OutsideUcs2, 1, 0x1F600},
    {"stray continuation byte", "ab\x80", u"", emu::Utf8Fault::Malformed, 2},
    {"sequence cut short", "\xE7\xAE", u"", emu::Utf8Fault::Malformed, 0},
    {"continuation byte missing", "x\xC3y", u"", emu::Utf8Fault::Malformed, 1},
    {"overlong form", "\xC0\xAF", u"", emu::Utf8Fault::Malformed, 0},
    {"encoded surrogate", "\xED\xA0\x80", u"", emu::Utf8Fault::Malformed, 0},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"", emu::Utf8Fault::Malformed, 0},
    {"five-byte lead", "\xF8\x88\x80\x80\x80", u"", emu::Utf8Fault::Malformed, 0},
};

class Ucs2FromUtf8 : public testing::TestWithParam<Utf8Case> {};

TEST_P(Ucs2FromUtf8, ConvertsOrNamesTheFault) {
  const emu::Ucs2FromUtf8Result Result = emu::Ucs2FromUtf8(GetParam().utf8);
  EXPECT_EQ(Result.Fault, GetParam().fault);
  // Only accepted text makes the round trip. After a fault the result is empty even when good
  // characters came first, as in "ab\x80".
  if (GetParam().fault == emu::Utf8Fault::None) {
    EXPECT_EQ(Result.Text, GetParam().ucs2);
    EXPECT_EQ(emu::Utf8FromUcs2(Result.Text), GetParam().utf8);
  } else {
    EXPECT_EQ(Result.FaultOffset, GetParam().faultOffset);
    EXPECT_EQ(Result.CodePoint, GetParam().codePoint);
    EXPECT_TRUE(Result.Text.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, Ucs2FromUtf8, testing::ValuesIn(kUtf8));

// Towards UTF-8: a surrogate pair is its character, a surrogate without
// its partner U+FFFD (EF BF BD); the result is always valid UTF-8.
struct Ucs2Case {
  const char *name;
  std::u16string ucs2;
  const char *utf8;
};

void PrintTo(const Ucs2Case &c, std::ostream *os) { *os << c.name; }

const Ucs2Case kUcs2[] = {
    {"pair", u"a\xD83D\xDE00", "a\xF0\x9F\x98\x80"},
    {"high surrogate alone", u"a\xD83Dz", "a\xEF\xBF\xBDz"},
    {"high surrogate at the end", u"a\xD83D", "a\xEF\xBF\xBD"},
    {"low surrogate alone", u"\xDE00z", "\xEF\xBF\xBDz"},
    {"pair in the wrong order", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
};

class Utf8FromUcs2 : public testing::TestWithParam<Ucs2Case> {};

TEST_P(Utf8FromUcs2, FollowsTheSurrogateRule) {
  const std::string Text = emu::Utf8FromUcs2(GetParam().ucs2);
  EXPECT_EQ(Text, GetParam().utf8);
  // Asks only for not Malformed, because the pair becomes a four-byte sequence, which reads back
  // as OutsideUcs2.
  EXPECT_NE(emu::Ucs2FromUtf8(Text).Fault, emu::Utf8Fault::Malformed);
}

INSTANTIATE_TEST_SUITE_P(Texts, Utf8FromUcs2, testing::ValuesIn(kUcs2));

TEST(QuotedUtf8, EscapesQuotesBackslashesAndControls) {
  // Controls become \x and two upper-case digits, the newline included, while U+00E9 passes
  // through as its two UTF-8 bytes.
  EXPECT_EQ(emu::QuotedUtf8(u"a\"b\\c\n\x1F\u00E9"), "\"a\\\"b\\\\c\\x0A\\x1F\xC3\xA9\"");
}

// ---------------------------------------------------------------------------
TEST(Hex, DigitValues) {
  // The characters next to each accepted range are tried: '/' and ':' around the digits, '@' and
  // '`' before the letters, 'G' and 'g' after them. 0xFF10 is the fullwidth zero, which is not a
  // hex digit.
  const struct {
    char32_t Character;
    int Value;
  } Cases[] = {{U'0', 0}, {U'9', 9}, {U'a', 10}, {U'f', 15}, {U'A', 10}, {U'F', 15}, {U'g', -1},
               {U'G', -1}, {U'/', -1}, {U':', -1}, {U'@', -1}, {U'`', -1}, {U' ', -1}, {0xFF10, -1}};
  for (const auto &Case : Cases) {
    EXPECT_EQ(emu::HexDigitValue(Case.Character), Case.Value) << (unsigned)Case.Character;
  }
  EXPECT_EQ(emu::HexDigitValue(u'B'), 11);
  EXPECT_EQ(emu::HexDigitValue('c'), 12);
}

TEST(Hex, NumbersArePaddedNeverCut) {
  EXPECT_EQ(emu::HexDigits(0), "0");
  // The second argument is a minimum width: 0x2A is filled up to four digits, and 0x12345 keeps
  // its five.
  EXPECT_EQ(emu::HexDigits(0x2A, 4), "002A");
  EXPECT_EQ(emu::HexDigits(0x12345, 4), "12345");
  EXPECT_EQ(emu::HexNumber(0xABCDEF, 2), "0xABCDEF");
  EXPECT_EQ(emu::HexNumber(UINT64_MAX), "0xFFFFFFFFFFFFFFFF");
  EXPECT_EQ(emu::HexNumber(5, 16), "0x0000000000000005");
  EXPECT_EQ(emu::HexAddress(reinterpret_cast<const void *>(0x7F3A2C001000)), "0x7F3A2C001000");
}

// ---------------------------------------------------------------------------
TEST(VariableAttributes, NamesAndBits) {
  // The names come in a fixed order, whatever order the bits are combined in.
  EXPECT_EQ(emu::AttributeNames(EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS |
                                EFI_VARIABLE_RUNTIME_ACCESS),
            "NV+BS+RT");
  EXPECT_EQ(emu::AttributeNames(EFI_VARIABLE_RUNTIME_ACCESS | EFI_VARIABLE_BOOTSERVICE_ACCESS), "BS+RT");
  // A bit without a name here adds nothing to the text, so an empty result does not mean that no
  // bit is set.
  EXPECT_EQ(emu::AttributeNames(EFI_VARIABLE_APPEND_WRITE), "");
  EXPECT_EQ(emu::AttributeBit("NV"), EFI_VARIABLE_NON_VOLATILE);
  EXPECT_EQ(emu::AttributeBit("BS"), EFI_VARIABLE_BOOTSERVICE_ACCESS);
  EXPECT_EQ(emu::AttributeBit("RT"), EFI_VARIABLE_RUNTIME_ACCESS);
  // Names are case-sensitive, and 0 stands for an unknown name.
  EXPECT_EQ(emu::AttributeBit("nv"), 0u);
  EXPECT_EQ(emu::AttributeBit(""), 0u);
}

}  // namespace
