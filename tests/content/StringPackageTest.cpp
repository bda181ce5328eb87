// String packages: the header and blocks that a language's strings encode
// to, and the decoder reading them back, or refusing malformed ones.
#include <gtest/gtest.h>

#include "ContentFixture.h"
#include "content/compiler/StringDecoder.h"
#include "content/compiler/StringEncoder.h"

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
    {"unknown block type", 52, 0x15, "unsupported string block type 21"},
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

}  // namespace
