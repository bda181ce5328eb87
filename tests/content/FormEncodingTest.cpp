// The IFR that each construct of the form sources encodes to, byte for
// byte, and the decoder reading every such package back into the model the
// compiler built. Fixture: store S is id 1; strings STR_EMPTY 2, STR_A 4,
// STR_B 5.
#include <gtest/gtest.h>

#include <cctype>

#include "ContentFixture.h"
#include "content/compiler/FormDecoder.h"

namespace {

using content_test::Compiled;
using content_test::Compiler;
using content_test::Hex;
using content_test::HexText;
using content_test::InForm;

// Each row drives two tests: one compares the exact bytes, the other decodes the package and
// compares it with the compiler's model. The bytes leave out the wrapper around the form, which
// FormContent cuts off.
struct ConstructCase {
  const char *name;
  std::string body;
  const char *ifr;  // the form's content, between its FORM opcode and its END
};

void PrintTo(const ConstructCase &c, std::ostream *os) { *os << c.name; }

// Follows the header 5F 15 in the class and subclass opcodes of the opening test. 0x15 is 21
// bytes: the 2 of the header, these 16, one type byte and a 16-bit value. The label rows spell out
// the same bytes.
const char *const kExtensionGuid = "35 17 0B 0F A0 87 93 41 B2 66 53 8C 38 AF 48 CE";

// The second byte of an opcode holds its length in the low seven bits and, in bit 7, whether it
// opens a scope that 29 02 closes: 02 87 is a 7-byte subtitle with a scope, 03 08 an 8-byte text
// without one. Numbers are little-endian, so 300 (0x012C) reads 2C 01. Where a one-of gives no
// range, its minimum and maximum are the smallest and largest option values: options 1 and 0 give
// 00 01, and options 1 and 300 give 01 00 2C 01.
const ConstructCase kConstructs[] = {
    {"subtitle", "subtitle text = STR_A, help = STR_EMPTY;", "02 87 04 00 02 00 00 29 02"},
    {"horizontal subtitle", "subtitle text = STR_A, help = STR_EMPTY, flags = HORIZONTAL;",
     "02 87 04 00 02 00 01 29 02"},
    {"text with value string", "text prompt = STR_A, help = STR_EMPTY, text = STR_B;", "03 08 04 00 02 00 05 00"},
    {"text without value string", "text prompt = STR_A, help = STR_EMPTY;", "03 08 04 00 02 00 00 00"},
    {"interactive goto", "goto 1, prompt = STR_A, help = STR_B, questionid = 0xF001, flags = INTERACTIVE;",
     "0F 0F 04 00 05 00 01 F0 00 00 FF FF 04 01 00"},
    {"action",
     "action questionid = 0x1001, prompt = STR_A, help = STR_EMPTY, flags = INTERACTIVE | RESET_REQUIRED; endaction;",
     "0C 8F 04 00 02 00 01 10 00 00 FF FF 14 00 00 29 02"},
    {"one-of with default option",
     "oneof questionid = 0x11, varid = S[2], prompt = STR_A, help = STR_EMPTY;\n"
     "  option text = STR_A, value = 0, flags = DEFAULT;\n"
     "  option text = STR_B, value = 1;\n"
     "endoneof;",
     "05 91 04 00 02 00 11 00 01 00 02 00 00 10 00 01 00 "
     "09 07 04 00 10 00 00 09 07 05 00 00 00 01 29 02"},
    {"one-of keeps option order",
     "oneof questionid = 0x0E, varid = S[3], prompt = STR_A, help = STR_EMPTY, flags = INTERACTIVE;\n"
     "  option text = STR_A, value = 1;\n"
     "  option text = STR_B, value = 0;\n"
     "endoneof;",
     "05 91 04 00 02 00 0E 00 01 00 03 00 04 10 00 01 00 "
     "09 07 04 00 00 00 01 09 07 05 00 00 00 00 29 02"},
    {"one-of with explicit range",
     "oneof questionid = 0x2C, varid = S[0], prompt = STR_A, help = STR_EMPTY, minimum = 1, maximum = 4;\n"
     "  option text = STR_A, value = 1;\n"
     "  option text = STR_B, value = 4;\n"
     "endoneof;",
     "05 91 04 00 02 00 2C 00 01 00 00 00 00 10 01 04 00 "
     "09 07 04 00 00 00 01 09 07 05 00 00 00 04 29 02"},
    {"16-bit one-of",
     "oneof questionid = 0x21, varid = S[0..1], prompt = STR_A, help = STR_EMPTY;\n"
     "  option text = STR_A, value = 1;\n"
     "  option text = STR_B, value = 300;\n"
     "endoneof;",
     "05 94 04 00 02 00 21 00 01 00 00 00 00 11 01 00 2C 01 00 00 "
     "09 08 04 00 00 01 01 00 09 08 05 00 00 01 2C 01 29 02"},
    {"checkbox defaulting on",
     "checkbox questionid = 0x12, varid = S[1], prompt = STR_A, help = STR_EMPTY,\n"
     "         flags = CHECKBOX_DEFAULT | RESET_REQUIRED;\n"
     "endcheckbox;",
     "06 8E 04 00 02 00 12 00 01 00 01 00 10 01 29 02"},
    {"checkbox with default opcode",
     "checkbox questionid = 0x13, varid = S[1], prompt = STR_A, help = STR_EMPTY;\n  default = 1;\nendcheckbox;",
     "06 8E 04 00 02 00 13 00 01 00 01 00 00 00 5B 06 00 00 04 01 29 02"},
    {"16-bit numeric with default",
     "numeric questionid = 0x1A, varid = S[2..3], prompt = STR_A, help = STR_EMPTY,\n"
     "        minimum = 1, maximum = 65535, step = 1;\n"
     "  default = 30;\n"
     "endnumeric;",
     "07 94 04 00 02 00 1A 00 01 00 02 00 00 11 01 00 FF FF 01 00 5B 07 00 00 01 1E 00 29 02"},
    {"8-bit numeric shown in hex",
     "numeric questionid = 0x08, varid = S[0], prompt = STR_A, help = STR_EMPTY, flags = DISPLAY_UINT_HEX,\n"
     "        minimum = 4, maximum = 32, step = 1;\n"
     "  default = 8;\n"
     "endnumeric;",
     "07 91 04 00 02 00 08 00 01 00 00 00 00 20 04 20 01 5B 06 00 00 00 08 29 02"},
    {"mirrors of a byte and a word",
     "disableif TRUE;\n"
     "  mirror questionid = 0x1E, varid = S[0];\n"
     "  mirror questionid = 0x1F, varid = S[2..3];\n"
     "endif;",
     "1E 82 46 02 "
     "07 91 00 00 00 00 1E 00 01 00 00 00 00 10 00 FF 00 29 02 "
     "07 94 00 00 00 00 1F 00 01 00 02 00 00 11 00 00 FF FF 00 00 29 02 "
     "29 02"},
    {"conditions in postfix, tests resolved to later questions",
     "suppressif ideqval S[0] == 0 OR NOT ideqval S[1] == 1;\n"
     "  subtitle text = STR_A, help = STR_EMPTY;\n"
     "endif;\n"
     "checkbox questionid = 0x30, varid = S[1], prompt = STR_A, help = STR_EMPTY; endcheckbox;\n"
     "disableif TRUE;\n"
     "  mirror questionid = 0x31, varid = S[0];\n"
     "endif;",
     "0A 82 12 06 31 00 00 00 12 06 30 00 01 00 17 02 16 02 02 87 04 00 02 00 00 29 02 29 02 "
     "06 8E 04 00 02 00 30 00 01 00 01 00 00 00 29 02 "
     "1E 82 46 02 07 91 00 00 00 00 31 00 01 00 00 00 00 10 00 FF 00 29 02 29 02"},
    {"AND binds closer than OR; parentheses group",
     "grayoutif ideqval question 0x30 == 1 OR ideqval question 0x30 == 2 AND (ideqval question 0x30 == 3 OR TRUE);\n"
     "  text prompt = STR_A, help = STR_EMPTY;\n"
     "endif;\n"
     "checkbox questionid = 0x30, varid = S[1], prompt = STR_A, help = STR_EMPTY; endcheckbox;",
     "19 82 12 06 30 00 01 00 12 06 30 00 02 00 12 06 30 00 03 00 46 02 16 02 15 02 16 02 "
     "03 08 04 00 02 00 00 00 29 02 "
     "06 8E 04 00 02 00 30 00 01 00 01 00 00 00 29 02"},
    {"nested conditions, outer first",
     "suppressif TRUE;\n  grayoutif FALSE;\n    text prompt = STR_A, help = STR_EMPTY;\n  endif;\nendif;",
     "0A 82 46 02 19 82 47 02 03 08 04 00 02 00 00 00 29 02 29 02"},
    {"label", "label 0x000A;\nlabel 0xFFFF;",
     "5F 15 35 17 0B 0F A0 87 93 41 B2 66 53 8C 38 AF 48 CE 00 0A 00 "
     "5F 15 35 17 0B 0F A0 87 93 41 B2 66 53 8C 38 AF 48 CE 00 FF FF"},
    {"date kept in the clock",
     "date questionid = 0x1C, prompt = STR_A, help = STR_EMPTY, flags = STORAGE_TIME;\n"
     "  default = 2015/01/01;\n"
     "enddate;",
     "1A 8E 04 00 02 00 1C 00 00 00 FF FF 00 10 5B 09 00 00 06 DF 07 01 01 29 02"},
    {"time without seconds",
     "time questionid = 0x1D, prompt = STR_A, help = STR_EMPTY, flags = STORAGE_TIME | SECOND_SUPPRESS;\n"
     "  default = 12:30:00;\n"
     "endtime;",
     "1B 8E 04 00 02 00 1D 00 00 00 FF FF 00 14 5B 08 00 00 05 0C 1E 00 29 02"},
};

// The bytes between the form's own opcode and its END, after checking
// that the form and the form set end the package.
setupcc::Bytes FormContent(const setupcc::Bytes &package) {
  setupcc::OpTreeResult tree = setupcc::DecodeOpTree(package);
  EXPECT_EQ(tree.error, "");
  // ASSERT macros need a function that returns void, so faults here are recorded with EXPECT and
  // an empty result is returned, which matches no row either.
  if (!tree.error.empty()) return {};
  const setupcc::IfrOp *form = nullptr;
  for (const setupcc::IfrOp &op : tree.ops.at(0).children) {
    // With several forms the last one would win, so this helper suits sources with a single form.
    if (op.opcode == 0x01) form = &op;
  }
  EXPECT_NE(form, nullptr);
  if (form == nullptr) return {};
  // Two END opcodes of 2 bytes each, first the form's and then the form set's. Once they are
  // checked, the return below can drop them as a fixed 4 bytes.
  setupcc::Bytes tail(package.end() - 4, package.end());
  EXPECT_EQ(HexText(tail), "29 02 29 02");
  // The FORM opcode takes 6 bytes: opcode, length, 16-bit id and 16-bit title. Its offset counts
  // from the start of the package.
  return setupcc::Bytes(package.begin() + static_cast<long>(form->offset + 6), package.end() - 4);
}

class ConstructEncoding : public testing::TestWithParam<ConstructCase> {};

TEST_P(ConstructEncoding, EncodesExactly) {
  Compiler compiler;
  Compiled compiled = compiler.Form(InForm(GetParam().body));
  ASSERT_TRUE(compiled.output.has_value()) << compiled.Diagnostics();
  EXPECT_EQ(HexText(FormContent(compiled.FormPackage())), HexText(Hex(GetParam().ifr)));
}

TEST_P(ConstructEncoding, DecodesToTheCompiledModel) {
  Compiler compiler;
  Compiled compiled = compiler.Form(InForm(GetParam().body));
  ASSERT_TRUE(compiled.output.has_value()) << compiled.Diagnostics();
  setupcc::FormDecodeResult decoded = setupcc::DecodeFormPackage(compiled.FormPackage());
  ASSERT_TRUE(decoded.formSet.has_value()) << decoded.error << " at " << decoded.errorOffset;
  // The whole form set is compared, wrapper included, so ids, flags and order must survive the
  // round trip. A mismatch prints no detail beyond the failed comparison; the byte test of the
  // same row is the better place to see what differs.
  EXPECT_TRUE(*decoded.formSet == compiled.output->formSets.at(0));
}

// GoogleTest wants parameter names that are unique and free of spaces, so "one-of with default
// option" becomes one_of_with_default_option. Two rows that differ just in punctuation would
// collide.
std::string CaseName(const testing::TestParamInfo<ConstructCase> &info) {
  std::string name;
  for (const char *p = info.param.name; *p != '\0'; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Constructs, ConstructEncoding, testing::ValuesIn(kConstructs), CaseName);

// ---------------------------------------------------------------------------
// The form set's opening: FORM_SET with its class GUIDs, the class and
// subclass GUID opcodes, default stores and variable stores, then END.
TEST(FormSetEncoding, OpeningEncodesExactly) {
  Compiler compiler;
  // W is the one store that this form set lists, yet it is encoded with id 2: the id belongs to
  // the store's declaration and is not its position in the form set.
  Compiled compiled = compiler.Form(
      "formset guid = G, title = STR_TITLE, help = STR_EMPTY, classguid = C, class = 0x00C1, subclass = 0;\n"
      "  defaultstore Standard, prompt = 0, attribute = 0x0000;\n"
      "  defaultstore Manufacturing, prompt = 0, attribute = 0x0001;\n"
      "  varstore W;\n"
      "endformset;\n");
  ASSERT_TRUE(compiled.output.has_value()) << compiled.Diagnostics();
  // The package starts with a 24-bit length and the type 02. The length adds up as 4 for this
  // header, 39 for the form set (23 plus one 16-byte class GUID), 2 * 21 for class and subclass, 2
  // * 6 for the default stores, 24 for W and 2 for END, which is 123 = 0x7B. A change to any of
  // these opcodes must also change that first byte.
  std::string expected = std::string("7B 00 00 02 ") +
                         "0E A7 11 11 11 11 22 22 33 33 44 55 66 77 88 99 AA BB 03 00 02 00 01 "
                         "D7 91 05 94 74 BF 56 4A AF AC F7 A0 2B EA E0 23 " +
                         "5F 15 " + kExtensionGuid + " 03 C1 00 " + "5F 15 " + kExtensionGuid + " 04 00 00 " +
                         "5C 06 00 00 00 00 5C 06 00 00 01 00 " +
                         "24 18 11 11 11 11 22 22 33 33 44 55 66 77 88 99 AA BB 02 00 08 00 57 00 " + "29 02";
  EXPECT_EQ(HexText(compiled.FormPackage()), HexText(Hex(expected)));
  // Eleven characters are four bytes of hex text: the length at the front of the block, which
  // counts itself, so 123 + 4 = 127 = 0x7F.
  EXPECT_EQ(HexText(compiled.output->blocks.at(1).bytes).substr(0, 11), "7F 00 00 00");
}

TEST(FormSetEncoding, ClassGuidCountGoesIntoTheFlags) {
  Compiler compiler;
  Compiled compiled = compiler.Form("formset guid = G, title = STR_TITLE, help = STR_EMPTY, classguid = C | G;\n"
                                    "endformset;\n");
  ASSERT_TRUE(compiled.output.has_value()) << compiled.Diagnostics();
  setupcc::Bytes package = compiled.FormPackage();
  ASSERT_EQ(package.size(), 4u + 55u + 2u);
  EXPECT_EQ(package[5], 0x80 | 55);  // length 23 + 2 * 16, scope
  // Byte 22 of the opcode is the last one before the GUIDs. The decoder check below confirms that
  // two GUIDs are read back.
  EXPECT_EQ(package[4 + 22], 0x02);
  setupcc::FormDecodeResult decoded = setupcc::DecodeFormPackage(package);
  ASSERT_TRUE(decoded.formSet.has_value()) << decoded.error;
  EXPECT_EQ(decoded.formSet->classGuids.size(), 2u);
}

// A condition at form set level may hold a whole form.
TEST(FormSetEncoding, ConditionAroundAForm) {
  Compiler compiler;
  // The condition tests S[0], whose one question is the mirror 0x09 in the other, later form. The
  // lookup therefore has to span the whole form set and may not stop at the form being guarded.
  Compiled compiled = compiler.Form(
      "formset guid = G, title = STR_TITLE, help = STR_EMPTY;\n"
      "  varstore S;\n"
      "  suppressif ideqval S[0] == 0;\n"
      "    form formid = 2, title = STR_A;\n"
      "    endform;\n"
      "  endif;\n"
      "  form formid = 1, title = STR_TITLE;\n"
      "    disableif TRUE; mirror questionid = 0x09, varid = S[0]; endif;\n"
      "  endform;\n"
      "endformset;\n");
  ASSERT_TRUE(compiled.output.has_value()) << compiled.Diagnostics();
  setupcc::Bytes package = compiled.FormPackage();
  // After the form set opcode (23 bytes) and the store (24 bytes).
  setupcc::ByteView condition = setupcc::ByteView(package).subspan(4 + 23 + 24, 16);
  // The 16 bytes cover the condition opcode (2), its test of question 0x09 (6), the FORM opcode
  // (6) and the END of that form (2). The END of the condition itself lies just past the view.
  EXPECT_EQ(HexText(condition), "0A 82 12 06 09 00 00 00 01 86 02 00 04 00 29 02");
  setupcc::FormDecodeResult decoded = setupcc::DecodeFormPackage(package);
  ASSERT_TRUE(decoded.formSet.has_value()) << decoded.error;
  EXPECT_TRUE(*decoded.formSet == compiled.output->formSets.at(0));
}

// A store that two form sets list is one declaration: both packages carry
// the same id, size, GUID and name for it.
TEST(FormSetEncoding, SharedStoreIsTheSameInEveryFormSet) {
  Compiler compiler;
  content_test::Sources sources;
  // Form sets land in the blocks from index 1 on, in this order, so the wrapper's form set is
  // block 1 and the one written out here is block 2.
  sources.formSets = {InForm(""), "formset guid = C, title = STR_TITLE, help = STR_EMPTY;\n  varstore S;\nendformset;\n"};
  Compiled compiled = compiler.Run(sources);
  ASSERT_TRUE(compiled.output.has_value()) << compiled.Diagnostics();
  std::vector<setupcc::model::VarStore> stores;
  for (size_t block = 1; block <= 2; ++block) {
    const setupcc::Bytes &bytes = compiled.output->blocks.at(block).bytes;
    // Skips the block's 4-byte length so that the view starts at the form package.
    setupcc::FormDecodeResult decoded = setupcc::DecodeFormPackage(setupcc::ByteView(bytes).subspan(4));
    ASSERT_TRUE(decoded.formSet.has_value()) << decoded.error;
    const auto &first = decoded.formSet->body.at(0).node;
    ASSERT_TRUE(std::holds_alternative<setupcc::model::VarStore>(first));
    // A copy is needed because first refers into decoded, which is destroyed at the end of each
    // pass.
    stores.push_back(std::get<setupcc::model::VarStore>(first));
  }
  EXPECT_EQ(stores[0], stores[1]);
  // After the equality check above, comparing one copy with literal values covers both.
  EXPECT_EQ(stores[0].id, 1);
  EXPECT_EQ(stores[0].size, 4);
  EXPECT_EQ(stores[0].name, "S");
  EXPECT_EQ(setupcc::FormatGuid(stores[0].guid), "11111111-2222-3333-4455-66778899AABB");
}

// ---------------------------------------------------------------------------
// Which question a storage test reads: the first one on exactly those
// bytes, a visible question or a mirror, wherever it stands.
struct TestResolutionCase {
  const char *name;
  // Placed between suppressif and its semicolon. It must be a single equality test against 5,
  // since the test below checks the expression's kind and that value for each row.
  const char *test;
  uint16_t questionId;
};

void PrintTo(const TestResolutionCase &c, std::ostream *os) { *os << c.name; }

// S[2] is bound to both 0x40 and 0x41, and the first wins. S[2..3] starts at the same byte, but
// just 0x42 covers exactly those two bytes. S[0] has the mirror alone. Naming question 0x41
// reaches the second checkbox, which a test of S[2] would pass over.
const TestResolutionCase kResolutions[] = {
    {"the first of two questions on one byte", "ideqval S[2] == 5", 0x40},
    {"the word, not the byte it starts with", "ideqval S[2..3] == 5", 0x42},
    {"a mirror after the condition", "ideqval S[0] == 5", 0x43},
    {"a question named by id", "ideqval question 0x41 == 5", 0x41},
};

class TestResolution : public testing::TestWithParam<TestResolutionCase> {};

TEST_P(TestResolution, ReadsTheRightQuestion) {
  // The condition stands ahead of all four questions, so each row also shows that a test can refer
  // to a question that follows it.
  std::string body = std::string("suppressif ") + GetParam().test +
                     ";\n  text prompt = STR_A, help = STR_EMPTY;\nendif;\n"
                     "checkbox questionid = 0x40, varid = S[2], prompt = STR_A, help = STR_EMPTY; endcheckbox;\n"
                     "checkbox questionid = 0x41, varid = S[2], prompt = STR_A, help = STR_EMPTY; endcheckbox;\n"
                     "numeric questionid = 0x42, varid = S[2..3], prompt = STR_A, help = STR_EMPTY,\n"
                     "        minimum = 0, maximum = 9; endnumeric;\n"
                     "disableif TRUE; mirror questionid = 0x43, varid = S[0]; endif;";
  Compiler compiler;
  Compiled compiled = compiler.Form(InForm(body));
  ASSERT_TRUE(compiled.output.has_value()) << compiled.Diagnostics();
  // Element 0 of the form set's body is the store declaration and element 1 is the form. The
  // condition is element 0 of the form because its text opens the body. std::get throws if either
  // element holds another type.
  const auto &form = std::get<setupcc::model::Form>(compiled.output->formSets[0].body.at(1).node);
  const auto &condition = std::get<setupcc::model::Condition>(form.body.at(0).node);
  EXPECT_EQ(condition.expr.kind, setupcc::model::Expr::Kind::EqIdVal);
  EXPECT_EQ(condition.expr.questionId, GetParam().questionId);
  EXPECT_EQ(condition.expr.value, 5);
}

std::string ResolutionName(const testing::TestParamInfo<TestResolutionCase> &info) {
  std::string name;
  for (const char *p = info.param.name; *p != '\0'; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Tests, TestResolution, testing::ValuesIn(kResolutions), ResolutionName);

}  // namespace
