// String packages: the header and blocks that a language's strings encode
// to, and the decoder reading them back, or refusing malformed ones.
#include <gtest/gtest.h>

#include "ContentFixture.h"
#include "content/compiler/StringDecoder.h"
#include "content/compiler/StringEncoder.h"
#include "tests/emulator/StringPackageBuilder.h"

namespace {

using content_test::Hex;
using content_test::HexText;

setupcc::StringPackage Package(std::string language, std::map<uint16_t, std::u16string> strings) {
  setupcc::StringPackage package;
  package.language = std::move(language);
  package.strings = std::move(strings);
  return package;
}

// Header: Length 0x44 and type 4; HdrSize and StringInfoOffset 52; sixteen
// zero units of LanguageWindow; LanguageName 1; "en-US" and its NUL. Then
// id 1, a SKIP2 over id 2, id 3, END.
TEST(StringPackageEncoding, EncodesHeaderAndBlocksExactly) {
  setupcc::Bytes bytes = setupcc::EncodeStringPackage(Package("en-US", {{1, u"A"}, {3, u"BC"}}));
  std::string expected =
      "44 00 00 04 34 00 00 00 34 00 00 00 "
      "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
      "01 00 65 6E 2D 55 53 00 "
      "14 41 00 00 00 21 01 00 14 42 00 43 00 00 00 00";
  EXPECT_EQ(HexText(bytes), HexText(Hex(expected)));
}

struct BlockCase {
  const char *name;
  std::map<uint16_t, std::u16string> strings;
  std::vector<uint8_t> blockTypes;
};

void PrintTo(const BlockCase &c, std::ostream *os) { *os << c.name; }

const BlockCase kBlockCases[] = {
    {"no strings", {}, {0x00}},
    {"first id not 1", {{5, u"x"}}, {0x21, 0x14, 0x00}},
    {"consecutive ids", {{1, u"a"}, {2, u"b"}, {3, u""}}, {0x14, 0x14, 0x14, 0x00}},
    {"gaps of one and many", {{1, u"a"}, {3, u"b"}, {1000, u"c"}}, {0x14, 0x21, 0x14, 0x21, 0x14, 0x00}},
    {"highest id", {{1, u"a"}, {65535, u"z"}}, {0x14, 0x21, 0x14, 0x00}},
};

class StringBlocks : public testing::TestWithParam<BlockCase> {};

// Only UCS2 string, SKIP2 and END blocks; every id keeps its number.
TEST_P(StringBlocks, KeepEveryIdAndUseOnlyThreeBlockKinds) {
  setupcc::StringPackage package = Package("de-DE", GetParam().strings);
  setupcc::StringDecodeResult decoded = setupcc::DecodeStringPackage(setupcc::EncodeStringPackage(package));
  ASSERT_TRUE(decoded.decoded.has_value()) << decoded.error;
  EXPECT_EQ(decoded.decoded->blockTypes, GetParam().blockTypes);
  EXPECT_EQ(decoded.decoded->package, package);
  EXPECT_EQ(decoded.decoded->headerSize, 52u);
  EXPECT_EQ(decoded.decoded->stringInfoOffset, 52u);
}

INSTANTIATE_TEST_SUITE_P(Layouts, StringBlocks, testing::ValuesIn(kBlockCases));

TEST(StringPackageEncoding, TextIsUcs2BeyondLatin) {
  setupcc::Bytes bytes = setupcc::EncodeStringPackage(Package("ja-JA", {{1, u"\u306B\u307B"}}));
  // 52-byte header, then 14 6B 30 7B 30 00 00, then END.
  ASSERT_EQ(bytes.size(), 52u + 7u + 1u);
  EXPECT_EQ(HexText(setupcc::ByteView(bytes).subspan(52)), "14 6B 30 7B 30 00 00 00");
}

// The header size follows the language code's length.
TEST(StringPackageEncoding, HeaderCoversTheLanguageCode) {
  setupcc::StringDecodeResult decoded =
      setupcc::DecodeStringPackage(setupcc::EncodeStringPackage(Package("x", {{1, u"a"}})));
  ASSERT_TRUE(decoded.decoded.has_value()) << decoded.error;
  EXPECT_EQ(decoded.decoded->headerSize, 48u);
  EXPECT_EQ(decoded.decoded->package.language, "x");
}

// ---------------------------------------------------------------------------
// One byte of a well-formed package changed, or (appended) one byte added
// with the length raised to match.
struct MalformedCase {
  const char *name;
  size_t offset;
  uint8_t value;
  const char *error;
  bool appended = false;
};

void PrintTo(const MalformedCase &c, std::ostream *os) { *os << c.name; }

const MalformedCase kMalformed[] = {
    {"length larger than the bytes", 0, 0x45, "package length does not match its bytes"},
    {"no string package", 3, 0x02, "package is no string package"},
    {"header size beyond the package", 4, 0xF0, "header size 240 does not fit the package"},
    {"blocks before the header's end", 8, 0x20, "string information offset lies outside the package's blocks"},
    {"unknown block type", 52, 0x18, "unsupported string block type 24"},
    {"a string cut off by END", 53, 0x00, "bytes follow the END block"},
    {"bytes after END", 0, 69, "bytes follow the END block", true},
};

class MalformedStringPackage : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedStringPackage, IsRefused) {
  // 52-byte header, 14 41 00 00 00, 21 01 00, 14 42 00 43 00 00 00, 00: 68 bytes.
  setupcc::Bytes bytes = setupcc::EncodeStringPackage(Package("en-US", {{1, u"A"}, {3, u"BC"}}));
  ASSERT_EQ(bytes.size(), 68u);
  const MalformedCase &c = GetParam();
  if (c.appended) bytes.push_back(0);
  bytes[c.offset] = c.value;
  setupcc::StringDecodeResult decoded = setupcc::DecodeStringPackage(bytes);
  EXPECT_FALSE(decoded.decoded.has_value());
  EXPECT_EQ(decoded.error, c.error);
}

INSTANTIATE_TEST_SUITE_P(Packages, MalformedStringPackage, testing::ValuesIn(kMalformed));

// The one reader takes every block kind: fonts, SCSU, runs of strings,
// duplicates and extensions, as well as what the encoder writes.
TEST(StringPackageDecoding, ReadsEveryBlockKind) {
  emu_test::BYTES bytes = emu_test::StringPackageBuilder("en-US;x-Keys")
                              .Ucs2(u"English")                       // 1
                              .Ucs2Many({u"Red", u"Green"})           // 2-3
                              .Ucs2Font(3, u"Bold")                   // 4
                              .Scsu("caf\xE9")                       // 5
                              .Skip1(2)                               // 6-7
                              .Duplicate(2)                           // 8
                              .Ext2(0x40, {1, 2, 3, 4, 5})            // a font: no id
                              .ScsuManyFont(1, {"One", "Two"})        // 9-10
                              .Skip2(300)                             // 11-310
                              .Ucs2(u"Last")                          // 311
                              .End()
                              .Bytes();
  setupcc::StringDecodeResult decoded = setupcc::DecodeStringPackage(bytes);
  ASSERT_TRUE(decoded.decoded.has_value()) << decoded.error << " at " << decoded.errorOffset;
  const std::map<uint16_t, std::u16string> expected = {
      {1, u"English"}, {2, u"Red"},  {3, u"Green"}, {4, u"Bold"}, {5, u"caf\u00E9"},
      {8, u"Red"},     {9, u"One"},  {10, u"Two"},  {311, u"Last"}};
  EXPECT_EQ(decoded.decoded->package.strings, expected);
  EXPECT_EQ(decoded.decoded->package.language, "en-US;x-Keys");
  EXPECT_EQ(decoded.decoded->blockTypes,
            (std::vector<uint8_t>{0x14, 0x16, 0x15, 0x10, 0x22, 0x20, 0x31, 0x13, 0x21, 0x14, 0x00}));
  // A string the reader cannot decode is a fault, not a gap.
  emu_test::BYTES tagged = emu_test::StringPackageBuilder("en-US").Scsu("\x01\x80").End().Bytes();
  EXPECT_EQ(setupcc::DecodeStringPackage(tagged).error, "string 1 cannot be read");
}

// The reader's view of the same package: each block where it lies, and an
// id's block found by halves among blocks that define no id.
TEST(StringPackageDecoding, FindsEachIdsBlock) {
  emu_test::BYTES bytes = emu_test::StringPackageBuilder("en-US")
                              .Ucs2(u"A")                   // 1
                              .Ext2(0x40, {1})              // no id
                              .Skip1(0)                     // no id
                              .Ucs2Many({u"B", u"C", u"D"})  // 2-4
                              .Skip2(5)                     // 5-9
                              .Ucs2(u"E")                   // 10
                              .End()
                              .Bytes();
  setupcc::StringPackageView view;
  ASSERT_TRUE(setupcc::ReadStringPackage(bytes, view));
  struct Case {
    uint16_t id;
    int block;  // -1: none
  };
  for (const Case &c : {Case{1, 0}, Case{2, 3}, Case{4, 3}, Case{5, 4}, Case{9, 4}, Case{10, 5}, Case{11, -1},
                        Case{0, -1}}) {
    SCOPED_TRACE(c.id);
    const setupcc::StringBlock *block = setupcc::FindStringBlock(view, c.id);
    EXPECT_EQ(c.block, block == nullptr ? -1 : int(block - view.Blocks.data()));
  }
  std::u16string text;
  EXPECT_EQ(setupcc::StringRead::Found, setupcc::ReadViewString(bytes, view, 3, text));
  EXPECT_EQ(u"C", text);
  EXPECT_EQ(setupcc::StringRead::Absent, setupcc::ReadViewString(bytes, view, 7, text));
}

}  // namespace
