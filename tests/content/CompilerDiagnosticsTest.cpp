// The compiler's diagnostics: each bad source gives its numbered
// diagnostic at the file, line and column of the fault, and no cascade of
// others. Form bodies start on line 4 of the form set file (see InForm).
// Translations are held to a small id set of their own (kFixtureIds), and
// the base gains a string with print conversions (kSlotLine).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "ContentFixture.h"
#include "content/compiler/Tool.h"

namespace {

using content_test::Compiled;
using content_test::Compiler;
using content_test::InForm;
using content_test::Sources;

// Translation: the text is a translation file. Languages: the text is a
// list of codes, the first naming the base file and each other a file
// holding kGerman.
enum class Part { FormBody, FormSet, Declarations, Strings, Translation, Languages };

// One row of kCases: a source with one fault, and what the first diagnostic about it must say.
// NamesNumberAndPlace checks every expected field; CompilerNotes fills in only the name, part and
// text, because SourcesFor reads nothing else but translationFile.
struct DiagnosticCase {
  const char *name;
  Part part;
  std::string text;  // the form body, whole file, extra declarations or extra lines
  // Compared with the numeric value of the first diagnostic's id. The printed form pads it to four
  // digits after a letter, so 301 shows as E0301.
  unsigned number;
  const char *file;
  uint32_t line;
  // Counted from 1, at the token or character at fault. In 6 STR_C "a\qb" the opening quote is
  // column 9 and the backslash column 11, so the unknown escape is expected at 11, not at the
  // start of the string.
  uint32_t column;
  // Notes are not counted: a question id used twice counts as 1 although its error carries a note.
  // Rows above 1 are those where one fault surely brings others, or where the text holds two.
  size_t count = 1;  // diagnostics in all
  // The translation's language code, without the .txt that appears in the expected file name. Only
  // Part::Translation reads it. It is the last member, so a row that sets it has to spell out
  // count too.
  const char *translationFile = "de-DE";
};

// GoogleTest finds this overload through the namespace of its argument and uses it to show the
// parameter of a failed test. Without it the bytes of the struct would be printed.
void PrintTo(const DiagnosticCase &c, std::ostream *os) { *os << c.name; }

const std::string kOneOfHead = "oneof questionid = 1, varid = S[0], prompt = STR_A, help = STR_EMPTY;\n";
// The range 1 to 9 is what the rows lean on: a default of 1 is inside it, so only the default
// store's name is wrong there, and a default of 10 is just outside.
const std::string kNumericHead =
    "numeric questionid = 1, varid = S[0], prompt = STR_A, help = STR_EMPTY, minimum = 1, maximum = 9;\n";
const std::string kFormSetHead = "formset guid = G, title = STR_TITLE, help = STR_EMPTY;\n";
// An ordinary identifier in all but its length, so the store declared with it fails on the size of
// its opcode and on nothing earlier.
const std::string kLongName(110, 'N');

// Translations define ids 1, 4, 5 and 6; ja-JA leaves 5 to the base.
const setupcc::TranslatedIds kFixtureIds{{{1, 1}, {4, 6}}, {{"ja-JA", {{5, 5}}}}};
const std::string kSlotLine = "6 STR_SLOT \"Slot %d of %s\"\n";

// A translation that passes every check, with its slot text (line 4, the
// text at column 12) replaced.
std::string German(const std::string &slot = "Platz %d von %s") {
  // Defines exactly the four ids that kFixtureIds asks of de-DE, in rising order. There is no
  // newline at the end: SourcesFor adds one, and WithTranslations passes the text on as it is. On
  // the last line the name fills columns 3 to 10, which puts the opening quote at column 12, where
  // most conversion faults are expected.
  return "1 STR_LANGUAGE_NAME \"Deutsch\"\n4 STR_A \"A\"\n5 STR_B \"B\"\n6 STR_SLOT \"" + slot + "\"";
}
// Also serves as the text of other languages, such as da-DA, because kFixtureIds asks the same ids
// of every language but ja-JA.
const std::string kGerman = German();
// Leaves out id 5, as kFixtureIds demands of ja-JA. The same text is accepted under ja-JA and
// refused under ja-JP, which shows that the file name alone is at fault there.
const std::string kJapanese = "1 STR_LANGUAGE_NAME \"\u306B\u307B\u3093\u3054\"\n4 STR_A \"A\"\n6 STR_SLOT \"%d %s\"";

const DiagnosticCase kCases[] = {
    // Lexer
    {"unexpected character", Part::FormBody, "@", 101, "t.form", 4, 1},
    {"unterminated string", Part::Strings, "6 STR_C \"abc", 102, "en-US.txt", 6, 9},
    {"unterminated comment", Part::FormBody, "/* x", 103, "t.form", 4, 1, 3},
    {"unknown escape", Part::Strings, "6 STR_C \"a\\qb\"", 104, "en-US.txt", 6, 11},
    {"number beyond 64 bits", Part::FormBody, "label 99999999999999999999;", 105, "t.form", 4, 7},
    {"malformed number", Part::FormBody, "label 12ab;", 106, "t.form", 4, 7},
    // Parser
    {"value missing", Part::FormBody, "subtitle text = ;", 201, "t.form", 4, 17},
    {"unknown statement", Part::FormBody, "subtitel text = STR_A;", 202, "t.form", 4, 1},
    {"block not closed", Part::FormBody, kOneOfHead + "option text = STR_A, value = 0;", 203, "t.form", 4, 1},
    {"end keyword closing nothing", Part::FormBody, "endoneof;", 204, "t.form", 4, 1},
    {"loop not closed", Part::FormBody, "for k = 1 .. 2;", 203, "t.form", 4, 1, 3},
    {"endfor closing nothing", Part::FormBody, "endfor;", 204, "t.form", 4, 1},
    {"unknown macro", Part::FormBody, "expand Nope();", 205, "t.form", 4, 8},
    {"macro given too many arguments", Part::FormBody, "macro M(a); endmacro;\nexpand M(1, 2);", 206, "t.form", 5,
     8},
    {"macro expanding itself", Part::FormBody, "macro M(); expand M(); endmacro;\nexpand M();", 207, "t.form", 4,
     19},
    {"pasted name starting with a digit", Part::FormBody, "subtitle text = 1 ## STR, help = STR_EMPTY;", 208,
     "t.form", 4, 19, 2},
    {"negative expression", Part::FormBody, "label 1 - 2;", 214, "t.form", 4, 7},
    {"expression beyond 64 bits", Part::FormBody, "label 0xFFFFFFFFFFFFFFFF + 1;", 213, "t.form", 4, 7},
    {"loop running too often", Part::FormBody, "for k = 0 .. 65536;\nendfor;", 215, "t.form", 4, 9},
    {"name inside a numeric expression", Part::FormBody, "label 1 + X;", 209, "t.form", 4, 11},
    {"empty macro argument", Part::FormBody, "macro M(a, b); endmacro;\nexpand M(1, );", 210, "t.form", 5, 8},
    {"range test with its bounds inverted", Part::FormBody,
     "suppressif ideqval S[0] in 2 .. 1;\nsubtitle text = STR_A, help = STR_EMPTY;\nendif;", 211, "t.form", 4, 28},
    {"loop variable reused by an inner loop", Part::FormBody,
     "for k = 1 .. 1;\nfor k = 1 .. 1;\nendfor;\nendfor;", 212, "t.form", 5, 5},
    // Names
    {"unknown string", Part::FormBody, "subtitle text = STR_X, help = STR_EMPTY;", 301, "t.form", 4, 17},
    {"string by number", Part::FormBody, "subtitle text = 4, help = STR_EMPTY;", 302, "t.form", 4, 17},
    {"unknown GUID", Part::FormSet, "formset guid = H, title = STR_TITLE, help = STR_EMPTY;\nendformset;", 303,
     "t.form", 1, 16},
    {"store declared twice", Part::Declarations, "varstore S, varid = 9, size = 1, guid = G;", 304, "shared.form", 5,
     10},
    {"unknown store", Part::FormSet, kFormSetHead + "  varstore Q;\nendformset;", 305, "t.form", 2, 12},
    {"store not listed by the form set", Part::FormBody,
     "checkbox questionid = 1, varid = W[0], prompt = STR_A, help = STR_EMPTY; endcheckbox;", 306, "t.form", 4, 34},
    {"store copied into a form set", Part::FormSet,
     kFormSetHead + "  varstore S, varid = 1, size = 4, guid = G;\nendformset;", 307, "t.form", 2, 12},
    {"unknown default store", Part::FormBody, kNumericHead + "    default = 1, defaultstore = Nope;\nendnumeric;", 308,
     "t.form", 5, 33},
    {"store listed twice", Part::FormSet, kFormSetHead + "  varstore S;\n  varstore S;\nendformset;", 309, "t.form", 3,
     12},
    {"test of bytes no question is bound to", Part::FormBody,
     "suppressif ideqval S[2] == 0;\nsubtitle text = STR_A, help = STR_EMPTY;\nendif;", 310, "t.form", 4, 20},
    {"goto to a missing form", Part::FormBody, "goto 7, prompt = STR_A, help = STR_EMPTY, questionid = 1;", 311,
     "t.form", 4, 6},
    {"test of a missing question", Part::FormBody,
     "suppressif ideqval question 0x99 == 0;\nsubtitle text = STR_A, help = STR_EMPTY;\nendif;", 312, "t.form", 4, 12},
    {"store use outside a form set", Part::Declarations, "varstore Z;", 313, "shared.form", 5, 10},
    {"macro defined twice", Part::FormBody, "macro M(); endmacro;\nmacro M(); endmacro;", 304, "t.form", 5, 7},
    // Form rules
    {"unknown attribute", Part::FormBody, "subtitle text = STR_A, help = STR_EMPTY, prompt = STR_A;", 401, "t.form", 4,
     42},
    {"attribute twice", Part::FormBody, "subtitle text = STR_A, text = STR_B, help = STR_EMPTY;", 402, "t.form", 4, 24},
    {"attribute missing", Part::FormBody, "subtitle text = STR_A;", 403, "t.form", 4, 1},
    {"attribute of the wrong kind", Part::FormBody, "subtitle text = S[0], help = STR_EMPTY;", 404, "t.form", 4, 17},
    {"unknown flag", Part::FormBody,
     "goto 1, prompt = STR_A, help = STR_EMPTY, questionid = 1, flags = CALLBACK;", 405, "t.form", 4, 67},
    {"option outside a one-of", Part::FormBody, "option text = STR_A, value = 0;", 406, "t.form", 4, 1},
    {"form inside a form", Part::FormBody, "form formid = 2, title = STR_A;\nendform;", 406, "t.form", 4, 1},
    {"statement outside a form", Part::FormSet,
     kFormSetHead + "  subtitle text = STR_A, help = STR_EMPTY;\nendformset;", 406, "t.form", 2, 3},
    {"question id twice", Part::FormBody,
     "goto 1, prompt = STR_A, help = STR_EMPTY, questionid = 5;\n"
     "goto 1, prompt = STR_A, help = STR_EMPTY, questionid = 5;",
     407, "t.form", 5, 56},
    {"form id twice", Part::FormSet,
     kFormSetHead + "  form formid = 1, title = STR_TITLE;\n  endform;\n  form formid = 1, title = STR_TITLE;\n"
                    "  endform;\nendformset;",
     408, "t.form", 4, 17},
    {"two stores with one id", Part::FormSet, kFormSetHead + "  varstore S;\n  varstore T;\nendformset;", 409,
     "t.form", 3, 12},
    {"storage beyond the store", Part::FormBody,
     "checkbox questionid = 1, varid = S[4], prompt = STR_A, help = STR_EMPTY; endcheckbox;", 410, "t.form", 4, 34},
    {"checkbox on two bytes", Part::FormBody,
     "checkbox questionid = 1, varid = S[0..1], prompt = STR_A, help = STR_EMPTY; endcheckbox;", 411, "t.form", 4,
     34},
    {"option value wider than the one-of", Part::FormBody,
     kOneOfHead + "    option text = STR_A, value = 256;\nendoneof;", 412, "t.form", 5, 34},
    {"minimum above maximum", Part::FormBody,
     "numeric questionid = 1, varid = S[0], prompt = STR_A, help = STR_EMPTY, minimum = 9, maximum = 1; endnumeric;",
     413, "t.form", 4, 1},
    {"default outside the range", Part::FormBody, kNumericHead + "    default = 10;\nendnumeric;", 414, "t.form", 5, 15},
    {"two default options", Part::FormBody,
     kOneOfHead + "option text = STR_A, value = 0, flags = DEFAULT;\noption text = STR_B, value = 1, flags = DEFAULT;\n"
                  "endoneof;",
     415, "t.form", 6, 1},
    {"one-of without options", Part::FormBody, kOneOfHead + "endoneof;", 416, "t.form", 4, 1},
    {"mirror outside disableif TRUE", Part::FormBody, "mirror questionid = 1, varid = S[0];", 417, "t.form", 4, 1},
    {"question id zero", Part::FormBody, "goto 1, prompt = STR_A, help = STR_EMPTY, questionid = 0;", 418, "t.form", 4,
     56},
    {"option value twice", Part::FormBody,
     kOneOfHead + "option text = STR_A, value = 1;\noption text = STR_B, value = 1;\nendoneof;", 420, "t.form", 6, 1},
    {"store listed after a form", Part::FormSet,
     kFormSetHead + "  form formid = 1, title = STR_TITLE;\n  endform;\n  varstore S;\nendformset;", 421, "t.form", 4,
     3},
    {"no such date", Part::FormBody,
     "date questionid = 1, prompt = STR_A, help = STR_EMPTY;\n    default = 2015/13/01;\nenddate;", 422, "t.form", 5,
     15},
    {"no such time", Part::FormBody,
     "time questionid = 1, prompt = STR_A, help = STR_EMPTY;\n    default = 24:00:00;\nendtime;", 423, "t.form", 5,
     15},
    {"label without number", Part::FormBody, "label;", 424, "t.form", 4, 1},
    {"macro defined inside a loop", Part::FormBody, "for k = 1 .. 1;\nmacro M(); endmacro;\nendfor;", 406,
     "t.form", 5, 1},
    {"test value wider than the question it reads", Part::FormBody,
     "suppressif ideqval S[0] == 256;\nsubtitle text = STR_A, help = STR_EMPTY;\nendif;\n"
     "checkbox questionid = 1, varid = S[0], prompt = STR_A, help = STR_EMPTY; endcheckbox;",
     426, "t.form", 4, 12},
    {"four class GUIDs", Part::FormSet,
     "formset guid = G, title = STR_TITLE, help = STR_EMPTY, classguid = C | C | C | C;\nendformset;", 427,
     "t.form", 1, 68},
    {"form set file without form set", Part::FormSet, "guid H = 11111111-2222-3333-4455-66778899AABC;", 425, "t.form",
     0, 0},
    // Binary limits
    {"store name too long for its opcode", Part::Declarations,
     "varstore " + kLongName + ", varid = 9, size = 1, guid = G;", 501, "shared.form", 5, 10},
    {"string package beyond 24 bits of length", Part::Strings, "6 STR_C \"" + std::string(0x800000, 'a') + "\"", 502,
     "en-US.txt", 0, 0},
    // Strings
    {"malformed string line", Part::Strings, "six STR_C \"x\"", 601, "en-US.txt", 6, 1},
    {"string id too large", Part::Strings, "70000 STR_C \"x\"", 602, "en-US.txt", 6, 1},
    {"string ids out of order", Part::Strings, "5 STR_C \"x\"", 603, "en-US.txt", 6, 1},
    {"string name twice", Part::Strings, "6 STR_A \"x\"", 604, "en-US.txt", 6, 3},
    {"character outside UCS-2", Part::Strings, "6 STR_C \"\xF0\x9F\x98\x80\"", 605, "en-US.txt", 6, 10},
    {"text not UTF-8", Part::Strings, "6 STR_C \"\xFF\"", 606, "en-US.txt", 6, 9},
    {"base language leaving ids out", Part::Strings, "8 STR_C \"x\"", 611, "en-US.txt", 6, 1},
    {"translation renames a string", Part::Translation,
     "1 STR_LANGUAGE_NAME \"Deutsch\"\n4 STR_Z \"Z\"\n5 STR_B \"B\"\n6 STR_SLOT \"%d %s\"", 607, "de-DE.txt", 2, 1},
    {"translation defines an id the base lacks", Part::Translation, kGerman + "\n9 STR_Q \"Q\"", 608, "de-DE.txt", 5,
     1},
    {"translation without language name", Part::Translation, "4 STR_A \"A\"", 609, "de-DE.txt", 0, 0},
    {"file name is no language code", Part::Translation, "1 STR_LANGUAGE_NAME \"Deutsch\"", 610, "german.txt", 0, 0,
     1, "german"},
    {"usual tag instead of the block's code", Part::Translation, kJapanese, 610, "ja-JP.txt", 0, 0, 1, "ja-JP"},
    {"translation leaves a translated id out", Part::Translation,
     "1 STR_LANGUAGE_NAME \"Deutsch\"\n6 STR_SLOT \"Platz %d von %s\"", 612, "de-DE.txt", 2, 1},
    {"translation stops before the last translated id", Part::Translation,
     "1 STR_LANGUAGE_NAME \"Deutsch\"\n4 STR_A \"A\"\n5 STR_B \"B\"", 612, "de-DE.txt", 0, 0},
    {"translation defines an id left to the base", Part::Translation,
     "1 STR_LANGUAGE_NAME \"Deutsch\"\n2 STR_EMPTY \"\"\n4 STR_A \"A\"\n5 STR_B \"B\"\n6 STR_SLOT \"%d %s\"", 613,
     "de-DE.txt", 2, 1},
    {"ja-JA defines an id it leaves to the base", Part::Translation,
     "1 STR_LANGUAGE_NAME \"\u306B\u307B\u3093\u3054\"\n4 STR_A \"A\"\n5 STR_B \"B\"\n6 STR_SLOT \"%d %s\"", 613,
     "ja-JA.txt", 3, 1, 1, "ja-JA"},
    {"translation leaves a conversion out", Part::Translation, German("Platz %d"), 614, "de-DE.txt", 4, 12},
    {"translation adds a conversion", Part::Translation, German("Platz %d von %s (%d)"), 614, "de-DE.txt", 4, 12},
    {"translation swaps conversions", Part::Translation, German("%s: Platz %d"), 614, "de-DE.txt", 4, 12},
    {"conversion of another kind", Part::Translation, German("Platz %x von %s"), 614, "de-DE.txt", 4, 12},
    {"argument read as 64 bits", Part::Translation, German("Platz %ld von %s"), 614, "de-DE.txt", 4, 12},
    {"width taken from an argument", Part::Translation, German("Platz %*d von %s"), 614, "de-DE.txt", 4, 12},
    {"percent sign, blank and a conversion character", Part::Translation, German("Platz %d von %s, 100% sicher"), 614,
     "de-DE.txt", 4, 12},
    {"translation not UTF-8", Part::Translation, German("Platz %d von %s \xE4"), 606, "de-DE.txt", 4, 12},
    {"translation outside UCS-2", Part::Translation, German("Platz %d \xF0\x9F\x98\x80 von %s"), 605, "de-DE.txt", 4,
     22},
    {"id missing besides a conversion left out", Part::Translation,
     "1 STR_LANGUAGE_NAME \"Deutsch\"\n5 STR_B \"B\"\n6 STR_SLOT \"%d\"", 614, "de-DE.txt", 3, 12, 2},
    {"languages out of the block's order", Part::Languages, "en-US de-DE da-DA", 615, "da-DA.txt", 0, 0},
    {"language given twice", Part::Languages, "en-US de-DE de-DE", 615, "de-DE.txt", 0, 0},
    {"base language not first", Part::Languages, "de-DE", 616, "de-DE.txt", 0, 0},
};

// A form set with an empty form body, for the rows whose fault lies in another file. It must
// compile without any diagnostic, or each of those rows would count one too many;
// SurroundingsCompileClean holds it to that.
const std::string kMinimalFormSet = InForm("");

// Turns a row into a complete set of inputs: the row's text goes into the one file that its part
// names, and the other files keep contents that compile. A fresh Sources already holds the shared
// declarations and base strings, so the cases below append to these rather than assign.
Sources SourcesFor(const DiagnosticCase &c) {
  Sources sources;
  std::string declarations = std::string(content_test::kDeclarations);
  switch (c.part) {
    case Part::FormBody: sources.formSets.push_back(InForm(c.text)); break;
    case Part::FormSet:
      // The text is the whole file here, so its lines count from 1 and the row supplies head and
      // end itself.
      sources.formSets.push_back(c.text);
      // T has the same id as the fixture's store S, which is what the row listing both of them
      // needs to get 409 at T. Declaring it does not disturb the other rows, as an id clashes only
      // when one form set lists both stores.
      sources.declarations += "varstore T, varid = 1, size = 2, guid = G;\n";
      break;
    case Part::Declarations:
      sources.declarations += c.text + "\n";
      sources.formSets.push_back(kMinimalFormSet);
      break;
    case Part::Strings:
      sources.strings += c.text + "\n";
      sources.formSets.push_back(kMinimalFormSet);
      break;
    case Part::Translation:
      // The newline ends the last line, so a fault there is not mixed up with a line cut short by
      // the end of the file.
      sources.translations.emplace_back(c.translationFile, c.text + "\n");
      sources.formSets.push_back(kMinimalFormSet);
      break;
    case Part::Languages: {
      // Splits the codes at blanks. For "en-US de-DE da-DA" the base becomes en-US and the
      // translations de-DE, then da-DA, in the order given, which the compiler must refuse at
      // da-DA. For "de-DE" alone the base is de-DE and the loop below adds nothing.
      std::istringstream codes(c.text);
      codes >> sources.baseLanguage;
      for (std::string code; codes >> code;) sources.translations.emplace_back(code, kGerman + "\n");
      sources.formSets.push_back(kMinimalFormSet);
      break;
    }
  }
  // The string and the id set belong together: kFixtureIds names id 6, which the base has only
  // through kSlotLine. With one but not the other, the rows would meet faults of their
  // surroundings.
  if (c.part == Part::Translation || c.part == Part::Languages) {
    sources.strings += kSlotLine;
    sources.translatedIds = kFixtureIds;
  }
  return sources;
}

// Holds no state. Each test builds its own Compiler, so the diagnostics of one row cannot reach
// the next.
class CompilerDiagnostics : public testing::TestWithParam<DiagnosticCase> {};

// Checks the number and place of the first diagnostic only, and leaves it to the count to catch
// others that follow it. The checks that end the test early stand before the lines that would
// otherwise read an absent element or pointer.
TEST_P(CompilerDiagnostics, NamesNumberAndPlace) {
  const DiagnosticCase &c = GetParam();
  Compiler compiler;
  Compiled compiled = compiler.Run(SourcesFor(c));
  // An error must leave no output at all, not a partial one beside the diagnostic.
  ASSERT_FALSE(compiled.output.has_value());
  ASSERT_FALSE(compiled.reporter.diagnostics().empty());
  const setupcc::Diagnostic &first = compiled.reporter.diagnostics().front();
  EXPECT_EQ(static_cast<unsigned>(first.id), c.number) << compiled.Diagnostics();
  // Ends the test here when the diagnostic has no file, as the next check goes through this
  // pointer.
  ASSERT_NE(first.location.file, nullptr) << compiled.Diagnostics();
  EXPECT_EQ(first.location.file->path, c.file)
      << compiled.Diagnostics();
  EXPECT_EQ(first.location.line, c.line) << compiled.Diagnostics();
  EXPECT_EQ(first.location.column, c.column) << compiled.Diagnostics();
  // The guard against cascades: a second diagnostic drawn by the same fault fails the row even
  // when the first is right.
  EXPECT_EQ(compiled.reporter.Count(), c.count) << compiled.Diagnostics();
}

// GoogleTest accepts only letters, digits and underscores in the name of a parameterized test, and
// wants each name once. "block not closed" becomes block_not_closed. Two rows that differ only in
// punctuation would get the same name and stop the test program before it runs a test.
std::string CaseName(const testing::TestParamInfo<DiagnosticCase> &info) {
  std::string name;
  // The cast matters where char is signed: passing a negative value to isalnum is undefined
  // behaviour.
  for (const char *p = info.param.name; *p != '\0'; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(BadSources, CompilerDiagnostics, testing::ValuesIn(kCases), CaseName);

// The printed form that build logs show.
TEST(CompilerDiagnosticText, GivesFileLineColumnAndNumber) {
  // The same source as the unknown string row of kCases, checked here as printed text. STR_X
  // starts at column 17 of the body's first line, hence 4:17.
  Compiler compiler;
  Compiled compiled = compiler.Form(InForm("subtitle text = STR_X, help = STR_EMPTY;"));
  // Must end the test when it fails, because the next line reads the first diagnostic.
  ASSERT_EQ(compiled.reporter.Count(), 1u);
  EXPECT_EQ(compiled.reporter.diagnostics()[0].Format(), "t.form:4:17: error E0301: unknown string 'STR_X'");
}

// Every source above is accepted once its fault is taken out: the faults,
// not the surroundings, cause the diagnostics.
Sources WithTranslations(std::vector<std::pair<std::string, std::string>> translations) {
  // Each pair is a language code and the text of its file. The texts go in as given, with no
  // newline added, so these tests also cover files whose last line is not ended.
  Sources sources;
  sources.strings += kSlotLine;
  sources.translatedIds = kFixtureIds;
  sources.formSets.push_back(kMinimalFormSet);
  sources.translations = std::move(translations);
  return sources;
}

// The two translations cover both id sets: de-DE with all four ids, ja-JA without 5. They must
// stay in this order, that of the string block's languages, or the run would be refused with 615.
TEST(CompilerDiagnosticText, SurroundingsCompileClean) {
  Compiler compiler;
  Compiled compiled = compiler.Run(WithTranslations({{"de-DE", kGerman}, {"ja-JA", kJapanese}}));
  EXPECT_TRUE(compiled.output.has_value()) << compiled.Diagnostics();
}

// What a translation may change in a text with print conversions: the
// layout of each, and the percent signs that convert nothing.
struct AcceptedCase {
  // Used only by PrintTo, so it may hold commas and blanks freely.
  const char *name;
  // Replaces the text of string 6 in German(). The base text there converts %d and then %s.
  std::string slot;
};

void PrintTo(const AcceptedCase &c, std::ostream *os) { *os << c.name; }

// The counterpart of the 614 rows in kCases. The last row is the subtle one: a percent sign before
// a bracket or at the end of the text converts nothing, while "100% sicher" in kCases is refused,
// because a percent sign, a blank and an s read as a conversion with the blank flag.
const AcceptedCase kAccepted[] = {
    {"flags, width and precision", "Platz %-3d von %.20s"},
    {"S for s", "Platz %d von %S"},
    {"doubled percent sign", "100%% Platz %d von %s"},
    {"percent sign before a bracket and at the end", "Platz %d von %s (%) 80%"},
};

class TranslatedConversions : public testing::TestWithParam<AcceptedCase> {};

// Only the slot text varies from German(), which compiles as it stands, so a diagnostic here comes
// from the comparison of conversions.
TEST_P(TranslatedConversions, AreAcceptedWhenTheyConvertAsTheBase) {
  Compiler compiler;
  Compiled compiled = compiler.Run(WithTranslations({{"de-DE", German(GetParam().slot)}}));
  EXPECT_TRUE(compiled.output.has_value()) << compiled.Diagnostics();
}

// No name function is given, so the tests are numbered from 0 in the order of the table. Inserting
// a row shifts the numbers of those after it.
INSTANTIATE_TEST_SUITE_P(Texts, TranslatedConversions, testing::ValuesIn(kAccepted));

// The text of the translation checks names the language, the first id
// missing or extra, and the conversions on both sides.
struct MessageCase {
  const char *language;
  std::string text;
  // The whole printed diagnostic, compared character by character, so a change of wording in the
  // compiler has to be made here too.
  const char *expected;
};

void PrintTo(const MessageCase &c, std::ostream *os) { *os << c.expected; }

// The counts in the texts follow from kFixtureIds, whose ranges include both ends: 1 and 4 to 6
// make 4 ids, and ja-JA without 5 has 3. The first row omits both 4 and 5, yet one diagnostic is
// expected, naming 4 and placed at the line of id 6, where the gap shows. A fault of a whole file
// prints no line or column, as in the da-DK row.
const MessageCase kMessages[] = {
    {"de-DE", "1 STR_LANGUAGE_NAME \"Deutsch\"\n6 STR_SLOT \"%d %s\"",
     "de-DE.txt:2:1: error E0612: de-DE does not define string 4 'STR_A', one of the 4 ids that it translates"},
    {"ja-JA",
     "1 STR_LANGUAGE_NAME \"x\"\n4 STR_A \"A\"\n5 STR_B \"B\"\n6 STR_SLOT \"%d %s\"",
     "ja-JA.txt:3:1: error E0613: string 5 'STR_B' is not one of the 3 ids that ja-JA translates; leave it to the "
     "base language"},
    {"de-DE", German("Platz %s"),
     "de-DE.txt:4:12: error E0614: string 6 'STR_SLOT' converts %s here but %d %s in the base language; a "
     "translation keeps the print conversions of the base text, in order"},
    {"de-DE", German("Platz"),
     "de-DE.txt:4:12: error E0614: string 6 'STR_SLOT' converts nothing here but %d %s in the base language; a "
     "translation keeps the print conversions of the base text, in order"},
    {"da-DK", kGerman,
     "da-DK.txt: error E0610: 'da-DK' is none of the string block's languages (en-US, da-DA, de-DE, es-ES, fi-FI, "
     "fr-FR, it-IT, ja-JA, nl-BE, no-NO, pt-PT, sv-SV, zh-CN, zh-TW)"},
};

class TranslationMessage : public testing::TestWithParam<MessageCase> {};

TEST_P(TranslationMessage, NamesTheFault) {
  Compiler compiler;
  Compiled compiled = compiler.Run(WithTranslations({{GetParam().language, GetParam().text}}));
  // Besides guarding the access below, this demands that one fault gives one message, even where
  // two ids are left out.
  ASSERT_EQ(compiled.reporter.Count(), 1u) << compiled.Diagnostics();
  EXPECT_EQ(compiled.reporter.diagnostics()[0].Format(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Translations, TranslationMessage, testing::ValuesIn(kMessages));

// ---------------------------------------------------------------------------
// A fault that concerns a second place names it in a note of its own,
// after the error.
struct NoteCase {
  const char *name;
  Part part;
  std::string text;
  // The error and its note as Format() joins them, with a newline between and none at the end.
  const char *expected;
};

void PrintTo(const NoteCase &c, std::ostream *os) { *os << c.name; }

const NoteCase kNotes[] = {
    {"store declared twice", Part::Declarations, "varstore S, varid = 9, size = 1, guid = G;",
     "shared.form:5:10: error E0304: 'S' is declared twice\n"
     "shared.form:3:10: note N0703: 'S' is first declared here"},
    {"macro defined twice", Part::FormBody, "macro M(); endmacro;\nmacro M(); endmacro;",
     "t.form:5:7: error E0304: 'M' is declared twice\n"
     "t.form:4:1: note N0703: 'M' is first declared here"},
    {"default store declared twice", Part::FormSet,
     kFormSetHead + "  defaultstore D, prompt = 0, attribute = 0;\n  defaultstore D, prompt = 0, attribute = 1;\n"
                    "endformset;",
     "t.form:3:16: error E0304: 'D' is declared twice\n"
     "t.form:2:16: note N0703: 'D' is first declared here"},
    {"question id twice", Part::FormBody,
     "goto 1, prompt = STR_A, help = STR_EMPTY, questionid = 5;\n"
     "goto 1, prompt = STR_A, help = STR_EMPTY, questionid = 5;",
     "t.form:5:56: error E0407: question id 0x0005 is used twice in this form set\n"
     "t.form:4:56: note N0704: question id 0x0005 is first used here"},
    {"form id twice", Part::FormSet,
     kFormSetHead + "  form formid = 1, title = STR_TITLE;\n  endform;\n  form formid = 1, title = STR_TITLE;\n"
                    "  endform;\nendformset;",
     "t.form:4:17: error E0408: form id 0x0001 is used twice in this form set\n"
     "t.form:2:17: note N0704: form id 0x0001 is first used here"},
    {"string name twice", Part::Strings, "6 STR_A \"x\"",
     "en-US.txt:6:3: error E0604: string name 'STR_A' is defined twice\n"
     "en-US.txt:4:3: note N0703: 'STR_A' is first declared here"},
};

class CompilerNotes : public testing::TestWithParam<NoteCase> {};

TEST_P(CompilerNotes, FollowTheirError) {
  const NoteCase &c = GetParam();
  Compiler compiler;
  // The DiagnosticCase serves only to carry part and text into SourcesFor. The number, file and
  // place are fillers that nothing here reads.
  Compiled compiled = compiler.Run(SourcesFor(DiagnosticCase{c.name, c.part, c.text, 0, "", 0, 0}));
  // One, although every row expects two printed lines: the note belongs to its error and is not an
  // entry of its own.
  ASSERT_EQ(compiled.reporter.Count(), 1u) << compiled.Diagnostics();
  EXPECT_EQ(compiled.reporter.diagnostics()[0].Format(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Places, CompilerNotes, testing::ValuesIn(kNotes));

// ---------------------------------------------------------------------------
// The tool's own faults: its command line, and files it cannot read or
// write. Sources go to a directory of the test's own.
class SetupccTool : public testing::Test {
 protected:
  // Writes a set of inputs that compiles, so that a test has to spoil only the one thing it is
  // about. The test's name in the path keeps tests of this class apart from each other when they
  // run side by side.
  void SetUp() override {
    // The process id keeps two test runs at once (two build trees) apart.
    dir_ = std::filesystem::path(testing::TempDir()) /
           ("setupcc-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    Put("en-US.txt", content_test::kStrings);
    Put("shared.form", content_test::kDeclarations);
    Put("t.form", kMinimalFormSet);
  }
  // GoogleTest calls this also after a failed ASSERT in the test body, so a failing test leaves no
  // directory behind.
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Replaces the contents of a file that exists. The stream is a temporary that closes at the end
  // of the statement, so the text is on disk before the tool is run.
  void Put(const std::string &name, const std::string &text) { std::ofstream(dir_ / name) << text; }
  // Does not check that the file exists; the tests also use it to name inputs and outputs that
  // must fail to open.
  std::string At(const std::string &name) const { return (dir_ / name).string(); }

  // A complete command line, with one option's value replaced or the
  // option left out (value "").
  std::vector<std::string> Arguments(const std::string &option = "", const std::string &value = "") const {
    // All options but the one replaced stay valid, so a single diagnostic can be expected. B is
    // the block name that the form set option requires before the equals sign.
    const std::vector<std::pair<std::string, std::string>> options = {
        {"--strings", At("en-US.txt")}, {"--declarations", At("shared.form")}, {"--formset", "B=" + At("t.form")},
        {"--cpp", At("out.cpp")},       {"--ids", At("ids.h")}};
    std::vector<std::string> arguments;
    for (const auto &[name, given] : options) {
      // Drops the option's name along with its value: Arguments("--ids") gives 8 strings instead
      // of 10. With no arguments the option is empty and matches no name, so everything is kept.
      if (name == option && value.empty()) continue;
      arguments.push_back(name);
      arguments.push_back(name == option ? value : given);
    }
    return arguments;
  }

  // Command lines with one fault each, and the diagnostic of each.
  std::vector<std::pair<std::vector<std::string>, std::string>> FaultyCommandLines() const {
    // Inserted at the front, with a value, so the complete command line still follows. Only the
    // unknown option may be reported, neither its value nor any option after it.
    std::vector<std::string> unknown = Arguments();
    unknown.insert(unknown.begin(), {"--verbose", "1"});
    // The option comes last, so no string is left to serve as its value.
    std::vector<std::string> cut = Arguments();
    cut.push_back("--bin-dir");
    // Built when called rather than kept in a constant table, since the paths depend on dir_,
    // which SetUp sets. The file missing.txt and the directory no-such-dir must not be created by
    // any test of this class.
    return {
        {unknown, "<command line>: error E0903: unknown option '--verbose'"},
        {cut, "<command line>: error E0904: '--bin-dir' needs a value"},
        {Arguments("--ids"), "<command line>: error E0905: --cpp and --ids are required"},
        {Arguments("--strings"), "<command line>: error E0906: no string source given"},
        {Arguments("--formset", At("t.form")),
         "<command line>: error E0907: '--formset " + At("t.form") + "' names no block; write --formset BLOCK=FILE"},
        {Arguments("--strings", At("missing.txt")), "<command line>: error E0901: cannot read '" + At("missing.txt") + "'"},
        {Arguments("--cpp", At("no-such-dir/out.cpp")),
         "<command line>: error E0902: cannot write '" + At("no-such-dir/out.cpp") + "'"},
    };
  }

  std::filesystem::path dir_;
};

TEST_F(SetupccTool, WritesItsOutputsWhenAllIsWell) {
  // The reporter is the only thing that the tool's tests judge a run by, apart from the files it
  // leaves.
  setupcc::Reporter reporter;
  setupcc::RunTool(Arguments(), reporter);
  EXPECT_EQ(reporter.Count(), 0u);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "out.cpp"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "ids.h"));
}

// The outputs change all together or not at all: when the last cannot be
// written, the first keeps what an earlier run wrote, and no partial file
// is left beside it.
TEST_F(SetupccTool, AFailedWriteLeavesTheEarlierOutputsAsTheyWere) {
  // A good run first, so that there are earlier outputs that the second run could damage.
  setupcc::Reporter first;
  setupcc::RunTool(Arguments(), first);
  ASSERT_EQ(first.Count(), 0u);
  // Reads the file whole. A file that cannot be opened gives an empty string, so a vanished
  // out.cpp would show as a difference from the earlier contents.
  auto Read = [&](const char *name) {
    std::ifstream in(dir_ / name);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = Read("out.cpp");
  // Changes the input between the runs. With the same input, a rewritten out.cpp could equal the
  // old one and the comparison below would prove nothing.
  Put("en-US.txt", std::string(content_test::kStrings) + "6 STR_C \"C\"\n");

  setupcc::Reporter second;
  // Only the path of the ids header is bad; out.cpp could be written, which is the situation to
  // test.
  setupcc::RunTool(Arguments("--ids", At("no-such-dir/ids.h")), second);
  ASSERT_EQ(second.Count(), 1u);
  EXPECT_EQ(second.diagnostics()[0].id, setupcc::Diag::CannotWrite);
  EXPECT_EQ(Read("out.cpp"), before);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out.cpp.new"));
}

TEST_F(SetupccTool, NamesEachFaultOfItsCommandLineAndFiles) {
  for (const auto &[arguments, expected] : FaultyCommandLines()) {
    // A new reporter for each command line, so that a count of 1 means this run alone.
    setupcc::Reporter reporter;
    setupcc::RunTool(arguments, reporter);
    ASSERT_EQ(reporter.Count(), 1u) << expected;
    EXPECT_EQ(reporter.diagnostics()[0].Format(), expected);
  }
  // All the command lines share one directory, so a single look at the end covers every run. The
  // telling one is the run with the bad --cpp path: its ids.h could be written and still must not
  // be.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ids.h")) << "a fault anywhere writes nothing";
}

// ---------------------------------------------------------------------------
// The table is complete: every row, error or note, is given by some bad
// source above, and every diagnostic given is a row of its kind.
void Collect(const setupcc::Reporter &reporter, std::set<unsigned> &seen) {
  // An ASSERT in a helper leaves only the helper, and needs it to return void. The calling test
  // goes on with its next source, but is marked as failed.
  for (const setupcc::Diagnostic &d : reporter.diagnostics()) {
    const setupcc::DiagnosticRow *row = setupcc::FindDiagnostic(d.id);
    ASSERT_NE(row, nullptr) << d.Format();
    EXPECT_EQ(row->kind, setupcc::DiagKind::Error) << d.Format();
    seen.insert(static_cast<unsigned>(d.id));
    // Notes hang below their error and are not in the reporter's own list, so without this loop
    // the note rows of the table would never count as seen.
    for (const setupcc::Diagnostic &note : d.notes) {
      ASSERT_NE(setupcc::FindDiagnostic(note.id), nullptr) << d.Format();
      EXPECT_EQ(note.kind(), setupcc::DiagKind::Note) << d.Format();
      seen.insert(static_cast<unsigned>(note.id));
    }
  }
}

// Compiles the sources again rather than using results of the tests above, since GoogleTest may
// run any test alone or in another order. It belongs to SetupccTool because the faulty command
// lines need that class's files. A new row in the diagnostic table fails here until some source in
// kCases, kNotes, the expansion below or FaultyCommandLines gives it.
TEST_F(SetupccTool, EveryRowOfTheTableIsGivenBySomeBadSource) {
  std::set<unsigned> seen;
  for (const DiagnosticCase &c : kCases) {
    Compiler compiler;
    // Takes in every diagnostic of the run, not only the first, so a row also counts as given when
    // it merely accompanies another.
    Collect(compiler.Run(SourcesFor(c)).reporter, seen);
  }
  for (const NoteCase &c : kNotes) {
    Compiler compiler;
    Collect(compiler.Run(SourcesFor(DiagnosticCase{c.name, c.part, c.text, 0, "", 0, 0})).reporter, seen);
  }
  // An unknown name in a macro that a loop expands, a nesting that neither table has. What is
  // reported for it, notes included, joins the set.
  Compiler expansion;
  Collect(expansion.Form(InForm("for k = 1 .. 1;\nexpand M();\nendfor;\nmacro M();\nsubtitle text = STR_X, help = "
                                "STR_EMPTY;\nendmacro;"))
              .reporter,
          seen);
  // The faults of the command line and of reading and writing files come from the tool, not the
  // compiler, so they can be gathered only by running it.
  for (const auto &[arguments, expected] : FaultyCommandLines()) {
    setupcc::Reporter reporter;
    setupcc::RunTool(arguments, reporter);
    Collect(reporter, seen);
  }
  // The reverse of Collect, which checks that each diagnostic given has a row: here each row must
  // have been given. A set holds a number at most once, so the count is 1 for a row that was seen
  // and 0 otherwise.
  for (const setupcc::DiagnosticRow &row : setupcc::DiagnosticTable()) {
    EXPECT_EQ(seen.count(static_cast<unsigned>(row.id)), 1u) << row.name << " (" << static_cast<unsigned>(row.id)
                                                             << ") is given by no bad source";
  }
}

}  // namespace
