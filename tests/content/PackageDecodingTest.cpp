// Package blocks and the form decoder's checks of malformed packages.
#include <gtest/gtest.h>

#include "ContentFixture.h"
#include "content/compiler/FormDecoder.h"
#include "content/compiler/PackageBlock.h"

namespace {

using content_test::Hex;
using content_test::HexText;

// The block length 0x0D is 13: the 4-byte length field, a 5-byte package and a 4-byte package. The
// second package therefore starts at 4 + 5 = 9, with no padding to an even or 4-byte boundary. Its
// 4 bytes are a header with no payload, the smallest package a block can hold.
TEST(PackageBlock, LengthCountsItselfAndPackagesFollowUnaligned) {
  setupcc::Bytes block = setupcc::MakePackageBlock({Hex("05 00 00 04 AA"), Hex("04 00 00 02")});
  EXPECT_EQ(HexText(block), "0D 00 00 00 05 00 00 04 AA 04 00 00 02");
  setupcc::SplitResult split = setupcc::SplitPackageBlock(block);
  ASSERT_EQ(split.error, "");
  ASSERT_EQ(split.packages.size(), 2u);
  EXPECT_EQ(split.packages[0].offset, 4u);
  EXPECT_EQ(split.packages[0].type, 0x04);
  EXPECT_EQ(split.packages[1].offset, 9u);
  EXPECT_EQ(split.packages[1].type, 0x02);
}

struct BlockCase {
  const char *name;
  const char *bytes;
  const char *error;
  size_t offset;
};

// gtest finds this overload through the namespace of BlockCase, so it has to stay beside the type.
// A failing case then prints its name instead of raw pointers.
void PrintTo(const BlockCase &c, std::ostream *os) { *os << c.name; }

// Faults of the block's own length are reported at offset 0, faults of the first package at offset
// 4, just behind the length field. In the third case the block has 9 bytes, so 5 remain for a
// package that claims 6; in the fourth, 3 bytes remain where a header needs 4.
const BlockCase kBadBlocks[] = {
    {"shorter than its length", "03 00 00", "block shorter than its length field", 0},
    {"length differs from the bytes", "09 00 00 00 04 00 00 02", "block length 9 differs from its 8 bytes", 0},
    {"package runs past the block", "09 00 00 00 06 00 00 02 00", "package length 6 does not fit the block", 4},
    {"package header cut short", "07 00 00 00 04 00 00", "package header cut short", 4},
    {"package length below its header", "08 00 00 00 02 00 00 02", "package length 2 does not fit the block", 4},
};

class BadPackageBlock : public testing::TestWithParam<BlockCase> {};

TEST_P(BadPackageBlock, IsRefused) {
  setupcc::SplitResult split = setupcc::SplitPackageBlock(Hex(GetParam().bytes));
  EXPECT_TRUE(split.packages.empty());
  EXPECT_EQ(split.error, GetParam().error);
  EXPECT_EQ(split.errorOffset, GetParam().offset);
}

INSTANTIATE_TEST_SUITE_P(Blocks, BadPackageBlock, testing::ValuesIn(kBadBlocks));

// ---------------------------------------------------------------------------
// Form packages around a form set opcode without class GUIDs (23 bytes):
// the cases put their opcodes inside it.
std::string FormSetAround(const std::string &inside, size_t insideBytes, const char *end = "29 02") {
  // The caller counts the bytes of the inner text, and a wrong count would make the case fail on
  // its package length instead of the intended fault. For 9 inner bytes the sum is 4 + 23 + 9 + 2
  // = 38, written as "26 00 00 02". The third length byte is fixed at 00, so the total must stay
  // below 65536.
  size_t length = 4 + 23 + insideBytes + 2;
  char header[16];
  std::snprintf(header, sizeof header, "%02zX %02zX 00 02 ", length & 0xFF, length >> 8);
  return std::string(header) + "0E 97 11 11 11 11 22 22 33 33 44 55 66 77 88 99 AA BB 03 00 02 00 00 " + inside +
         " " + end;
}

// Offsets count from the package header, so the first opcode inside the form set stands at 4 + 23
// = 27. The one-of takes 17 bytes, which puts its foreign opcode at 44; the 2-byte condition puts
// its operator at 29.
const BlockCase kBadForms[] = {
    {"END closing nothing", "08 00 00 02 29 02 29 02", "END closes no scope", 4},
    {"scope not closed", "0A 00 00 02 01 86 01 00 03 00", "scope opened here is not closed", 4},
    {"opcode shorter than its header", "06 00 00 02 01 01", "opcode length 1 is too small", 4},
    {"opcode past the package end", "06 00 00 02 01 06", "opcode runs past the package end", 4},
    {"no form set", "0C 00 00 02 01 86 01 00 03 00 29 02", "package does not hold exactly one form set", 4},
    {"form of the wrong size", "", "opcode 0x01 is 7 bytes long, not 6", 27},
    {"option outside the one-of's kinds", "", "unexpected opcode 0x02 inside a one-of", 44},
    {"condition without expression", "", "condition does not hold exactly one expression", 27},
    {"operator without operands", "", "opcode 0x15 lacks operands", 29},
};

// Cases with an empty byte text get their bytes here, matched by name. Renaming a case in the
// table alone would hand the decoder an empty package.
std::string BadFormBytes(const BlockCase &c) {
  std::string name = c.name;
  if (name == "form of the wrong size") return FormSetAround("01 87 01 00 03 00 00 29 02", 9);
  if (name == "option outside the one-of's kinds") {
    return FormSetAround(
        "05 91 04 00 02 00 11 00 00 00 FF FF 00 10 00 01 00 02 87 04 00 02 00 00 29 02 29 02", 28);
  }
  if (name == "condition without expression") return FormSetAround("0A 82 29 02", 4);
  if (name == "operator without operands") return FormSetAround("0A 82 15 02 29 02", 6);
  return c.bytes;
}

class BadFormPackage : public testing::TestWithParam<BlockCase> {};

TEST_P(BadFormPackage, IsRefusedWithPlace) {
  setupcc::FormDecodeResult decoded = setupcc::DecodeFormPackage(Hex(BadFormBytes(GetParam())));
  EXPECT_FALSE(decoded.formSet.has_value());
  EXPECT_EQ(decoded.error, GetParam().error);
  EXPECT_EQ(decoded.errorOffset, GetParam().offset);
}

INSTANTIATE_TEST_SUITE_P(Packages, BadFormPackage, testing::ValuesIn(kBadForms));

// Opcodes outside the model survive decoding whole, scope and all.
TEST(FormDecoding, KeepsUnknownOpcodes) {
  // A STRING question (0x1C) holding an END-closed scope with a DEFAULT.
  std::string unknown = "1C 90 04 00 02 00 09 00 00 00 FF FF 00 00 01 10";
  // The first END closes the unknown question's scope, the second the form's; FormSetAround adds
  // the one for the form set.
  std::string inside = "01 86 01 00 03 00 " + unknown + " 5B 06 00 00 00 01 29 02 29 02";
  setupcc::Bytes package = Hex(FormSetAround(inside, 6 + 16 + 6 + 2 + 2));
  setupcc::FormDecodeResult decoded = setupcc::DecodeFormPackage(package);
  ASSERT_TRUE(decoded.formSet.has_value()) << decoded.error;
  const auto &form = std::get<setupcc::model::Form>(decoded.formSet->body.at(0).node);
  const auto &kept = std::get<setupcc::model::Unknown>(form.body.at(0).node);
  // The kept bytes are the opcode's own 16. Its nested opcode lives in the body, and the closing
  // END is not a statement there, hence the size of 1.
  EXPECT_EQ(HexText(kept.bytes), unknown);
  ASSERT_EQ(kept.body.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<setupcc::model::Unknown>(kept.body[0].node));
}

}  // namespace
