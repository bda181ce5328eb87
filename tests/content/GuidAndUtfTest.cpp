// GUIDs in registry form to EFI_GUID bytes, and UTF-8 source text to the
// UCS-2 units of the string packages.
#include <gtest/gtest.h>

#include "ContentFixture.h"
#include "content/compiler/Guid.h"
#include "content/compiler/Utf.h"

namespace {

using content_test::HexText;

TEST(Guid, StoresTheFirstThreeFieldsLittleEndian) {
  // 4D2B0B66 is stored as 66 0B 2B 4D, 3C1E as 1E 3C and 4115 as 15 41. The last eight bytes keep
  // the order of the text, and formatting has to undo the swaps.
  std::optional<setupcc::Guid> guid = setupcc::ParseGuid("4D2B0B66-3C1E-4115-B810-30EF8669EB08");
  ASSERT_TRUE(guid.has_value());
  EXPECT_EQ(HexText(guid->bytes), "66 0B 2B 4D 1E 3C 15 41 B8 10 30 EF 86 69 EB 08");
  EXPECT_EQ(setupcc::FormatGuid(*guid), "4D2B0B66-3C1E-4115-B810-30EF8669EB08");
}

TEST(Guid, AcceptsLowerCaseAndFormatsUpperCase) {
  std::optional<setupcc::Guid> guid = setupcc::ParseGuid("0f0b1735-87a0-4193-b266-538c38af48ce");
  ASSERT_TRUE(guid.has_value());
  // Formatting doesn't keep the case of the input, so a GUID should be compared in upper case.
  EXPECT_EQ(setupcc::FormatGuid(*guid), "0F0B1735-87A0-4193-B266-538C38AF48CE");
}

struct BadGuidCase {
  const char *name;
  const char *text;
};

void PrintTo(const BadGuidCase &c, std::ostream *os) { *os << c.name; }

// The misplaced dash and the non-hex digit keep the full 36 characters, so a check of the length
// alone would not refuse them.
const BadGuidCase kBadGuids[] = {
    {"dash missing", "4D2B0B663C1E-4115-B810-30EF8669EB08"},
    {"dash misplaced", "4D2B0B6-63C1E-4115-B810-30EF8669EB08"},
    {"non-hex digit", "4D2B0B66-3C1E-4115-B810-30EF8669EB0G"},
    {"one digit short", "4D2B0B66-3C1E-4115-B810-30EF8669EB0"},
    {"one digit long", "4D2B0B66-3C1E-4115-B810-30EF8669EB080"},
};

class BadGuid : public testing::TestWithParam<BadGuidCase> {};

TEST_P(BadGuid, IsRefused) { EXPECT_FALSE(setupcc::ParseGuid(GetParam().text).has_value()); }

INSTANTIATE_TEST_SUITE_P(Texts, BadGuid, testing::ValuesIn(kBadGuids));

// ---------------------------------------------------------------------------
struct Utf8Case {
  const char *name;
  const char *utf8;
  // Read for successful conversions; a failing row leaves it empty and is judged by error and
  // errorOffset.
  std::u16string ucs2;
  setupcc::Utf8Error error;
  // Byte offset where the faulty sequence starts. In "a" followed by a four-byte sequence it is 1,
  // in a sequence cut short at the very start it is 0.
  size_t errorOffset;
};

void PrintTo(const Utf8Case &c, std::ostream *os) { *os << c.name; }

// C0 AF would decode to a plain slash and ED A0 80 to the surrogate D800; both have the bit
// pattern of a sequence but are malformed UTF-8. The four-byte sequence is well formed, and fails
// because UCS-2 has no unit for it.
const Utf8Case kUtf8[] = {
    {"ASCII", "OK", u"OK", setupcc::Utf8Error::None, 0},
    {"two-byte sequence", "Espa\xC3\xB1ol", u"Espa\u00F1ol", setupcc::Utf8Error::None, 0},
    {"three-byte sequences", "\xE7\xAE\x80\xE4\xBD\x93", u"\u7B80\u4F53", setupcc::Utf8Error::None, 0},
    {"registered sign", "Absolute\xC2\xAE", u"Absolute\u00AE", setupcc::Utf8Error::None, 0},
    {"four-byte sequence", "a\xF0\x9F\x98\x80", u"", setupcc::Utf8Error::OutsideUcs2, 1},
    {"stray continuation byte", "ab\x80", u"", setupcc::Utf8Error::Malformed, 2},
    {"sequence cut short", "\xE7\xAE", u"", setupcc::Utf8Error::Malformed, 0},
    {"overlong form", "\xC0\xAF", u"", setupcc::Utf8Error::Malformed, 0},
    {"encoded surrogate", "\xED\xA0\x80", u"", setupcc::Utf8Error::Malformed, 0},
};

class Utf8ToUcs2 : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToUcs2, ConvertsOrNamesTheFault) {
  setupcc::Ucs2Result result = setupcc::Utf8ToUcs2(GetParam().utf8);
  EXPECT_EQ(result.error, GetParam().error);
  if (GetParam().error == setupcc::Utf8Error::None) {
    EXPECT_EQ(result.text, GetParam().ucs2);
    // Converting back must give the source bytes again, which checks both directions with one row.
    EXPECT_EQ(setupcc::Ucs2ToUtf8(result.text), GetParam().utf8);
  } else {
    EXPECT_EQ(result.errorOffset, GetParam().errorOffset);
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, Utf8ToUcs2, testing::ValuesIn(kUtf8));

}  // namespace
