// The repetition constructs of the form sources (for loops, macros, name
// pasting, numeric expressions, range tests): each source compiles to the
// same package as the plain statements it stands for. Fixture: store S
// (4 bytes) and W (8 bytes); strings STR_A and STR_B.
#include <gtest/gtest.h>

#include "ContentFixture.h"

namespace {

using content_test::Compiled;
using content_test::Compiler;
using content_test::HexText;
using content_test::InForm;

// Both bodies go through the same wrapper and compiler, and the test compares the two packages, so
// a row holds no expected bytes. The name becomes part of the test name, so names must still
// differ once spaces and punctuation have turned into underscores.
struct ExpansionCase {
  const char *name;
  std::string source;  // a form body with the constructs
  std::string plain;   // the same body written out
};

// GoogleTest finds this overload by argument-dependent lookup; without it a failing row would be
// printed as a dump of the struct's raw bytes.
void PrintTo(const ExpansionCase &c, std::ostream *os) { *os << c.name; }

// A test of a storage byte is encoded as a test of a question bound to that byte. These mirrors
// supply such questions for S[0], S[1] and S[2]. The string must stay above kCases: both are
// initialised at run time in order of definition, and the table copies this one.
const std::string kMirrors =
    "disableif TRUE;\n"
    "  mirror questionid = 0x40, varid = S[0];\n"
    "  mirror questionid = 0x41, varid = S[1];\n"
    "  mirror questionid = 0x42, varid = S[2];\n"
    "endif;\n";

// In the first row k = 3 gives question 0x10 + 3 = 0x13 and offset (3 - 1) * 2 = 4. The loop
// inside a macro gets Base 0x2 and Count 1 + 2, so it makes the labels 2 * 100 + 1 to 2 * 100 + 3.
// Label 7 shows that a statement after an empty loop survives.
const ExpansionCase kCases[] = {
    {"loop with expressions in ids and offsets",
     "for k = 1 .. 3;\n"
     "  checkbox questionid = 0x10 + k, varid = W[(k - 1) * 2], prompt = STR_A, help = STR_EMPTY; endcheckbox;\n"
     "endfor;",
     "checkbox questionid = 0x11, varid = W[0], prompt = STR_A, help = STR_EMPTY; endcheckbox;\n"
     "checkbox questionid = 0x12, varid = W[2], prompt = STR_A, help = STR_EMPTY; endcheckbox;\n"
     "checkbox questionid = 0x13, varid = W[4], prompt = STR_A, help = STR_EMPTY; endcheckbox;"},
    {"empty loop when the first bound exceeds the last",
     "for k = 2 .. 1;\n  subtitle text = STR_A, help = STR_EMPTY;\nendfor;\nlabel 7;", "label 7;"},
    {"nested loops see both variables",
     "for i = 0 .. 1;\n  for j = 0 .. 1;\n    label i * 2 + j;\n  endfor;\nendfor;",
     "label 0;\nlabel 1;\nlabel 2;\nlabel 3;"},
    {"macro with pasted names and a storage argument",
     "macro Box(Id, Bytes, Letter);\n"
     "  checkbox questionid = Id, varid = Bytes, prompt = STR_ ## Letter, help = STR_EMPTY; endcheckbox;\n"
     "endmacro;\n"
     "expand Box(0x21, S[3], A);\n"
     "expand Box(0x21 + 1, W[7], B);",
     "checkbox questionid = 0x21, varid = S[3], prompt = STR_A, help = STR_EMPTY; endcheckbox;\n"
     "checkbox questionid = 0x22, varid = W[7], prompt = STR_B, help = STR_EMPTY; endcheckbox;"},
    {"macro name passed as an argument",
     "macro Nothing(); endmacro;\n"
     "macro Note(); subtitle text = STR_B, help = STR_EMPTY; endmacro;\n"
     "macro Group(Extra);\n  subtitle text = STR_A, help = STR_EMPTY;\n  expand Extra();\nendmacro;\n"
     "expand Group(Note);\nexpand Group(Nothing);",
     "subtitle text = STR_A, help = STR_EMPTY;\nsubtitle text = STR_B, help = STR_EMPTY;\n"
     "subtitle text = STR_A, help = STR_EMPTY;"},
    {"loop inside a macro, bounded by an argument",
     "macro Labels(Base, Count);\n  for k = 1 .. Count;\n    label Base * 100 + k;\n  endfor;\nendmacro;\n"
     "expand Labels(0x2, 1 + 2);",
     "label 201;\nlabel 202;\nlabel 203;"},
    {"range test is the OR of its values, left to right",
     "suppressif ideqval S[0] in 0 .. 2 OR ideqval S[1] == 1;\n  text prompt = STR_A, help = STR_EMPTY;\nendif;\n" +
         kMirrors,
     "suppressif ideqval S[0] == 0 OR ideqval S[0] == 1 OR ideqval S[0] == 2 OR ideqval S[1] == 1;\n"
     "  text prompt = STR_A, help = STR_EMPTY;\nendif;\n" +
         kMirrors},
    {"range test of one value is one test",
     "grayoutif NOT ideqval S[2] in 1 .. 1;\n  text prompt = STR_A, help = STR_EMPTY;\nendif;\n" + kMirrors,
     "grayoutif NOT ideqval S[2] == 1;\n  text prompt = STR_A, help = STR_EMPTY;\nendif;\n" + kMirrors},
    {"parentheses group conditions and numbers alike",
     "suppressif (ideqval S[0] == 1 + 1 OR ideqval S[1] == (2)) AND ideqval S[2] == 3 * (1 + 1);\n"
     "  text prompt = STR_A, help = STR_EMPTY;\nendif;\n" +
         kMirrors,
     "suppressif (ideqval S[0] == 2 OR ideqval S[1] == 2) AND ideqval S[2] == 6;\n"
     "  text prompt = STR_A, help = STR_EMPTY;\nendif;\n" +
         kMirrors},
    {"word storage written with an expression", "disableif TRUE;\n  mirror questionid = 9, varid = W[4..4 + 1];\nendif;",
     "disableif TRUE;\n  mirror questionid = 9, varid = W[4..5];\nendif;"},
};

class Expansion : public testing::TestWithParam<ExpansionCase> {};

TEST_P(Expansion, CompilesLikeThePlainStatements) {
  Compiler compiler;
  // Adds a declaration of W after the wrapper's S. The 14 is the length of the searched line,
  // newline included. The wrapper must contain exactly that line: otherwise find returns npos and
  // replace throws std::out_of_range.
  auto withW = [](const std::string &body) {
    std::string text = InForm(body);
    return text.replace(text.find("  varstore S;\n"), 14, "  varstore S;\n  varstore W;\n");
  };
  Compiled expanded = compiler.Form(withW(GetParam().source));
  Compiled plain = compiler.Form(withW(GetParam().plain));
  // The plain body is checked first, so a mistake in the expected text shows up as such and not as
  // a fault of the expansion.
  ASSERT_TRUE(plain.output.has_value()) << plain.Diagnostics();
  ASSERT_TRUE(expanded.output.has_value()) << expanded.Diagnostics();
  EXPECT_EQ(HexText(expanded.FormPackage()), HexText(plain.FormPackage()));
}

INSTANTIATE_TEST_SUITE_P(Constructs, Expansion, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ExpansionCase> &info) {
                           std::string name;
                           for (const char *p = info.param.name; *p != '\0'; ++p) {
                             // The cast is needed because std::isalnum is undefined for negative
                             // character values.
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

// A fault inside an expansion is reported at its place in the body, with a
// note for each step of the expansion, innermost first: where the body was
// expanded, and the loop with its variable's value.
TEST(ExpansionDiagnostics, NameTheExpansion) {
  Compiler compiler;
  Compiled compiled = compiler.Form(InForm(
      "macro Line(Letter);\n  subtitle text = STR_ ## Letter, help = STR_EMPTY;\nendmacro;\n"
      "for k = 3 .. 3;\n  expand Line(X ## k);\nendfor;"));
  // The notes belong to their error and are not counted as diagnostics of their own.
  ASSERT_EQ(compiled.reporter.Count(), 1u) << compiled.Diagnostics();
  EXPECT_EQ(compiled.reporter.diagnostics()[0].Format(),
            "t.form:5:19: error E0301: unknown string 'STR_X3'\n"
            "t.form:8:3: note N0701: expanded from here\n"
            "t.form:7:1: note N0702: in the loop here, with k = 3");
}

}  // namespace
