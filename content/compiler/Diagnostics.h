// Numbered diagnostics of the content compiler.
//
// Every diagnostic names the place it concerns as file:line:column and
// carries a fixed number, so that tests and build logs can refer to it
// whatever the wording. Numbers are grouped by the step that reports them:
// 1xx lexer, 2xx parser, 3xx name resolution, 4xx form checks, 5xx limits
// of the binary format, 6xx string sources, 7xx notes, 9xx the tool itself.
// A number stands for one fault; a note (N07xx) follows the error it
// explains and points at another place: where an expansion came from,
// where a name was first declared.
//
// The table below is the only list of them: the enum, the kinds, the
// argument counts and the texts all come from it, and a static_assert
// holds every text to its argument count.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "content/compiler/Source.h"

namespace setupcc {

// X(name, number, kind, arguments, text); %0, %1, ... stand for the arguments.
#define SETUPCC_DIAGNOSTICS(X)                                                                                      \
  /* Lexer */                                                                                                       \
  X(UnexpectedCharacter, 101, Error, 1, "unexpected character '%0'")                                               \
  X(UnterminatedString, 102, Error, 0, "string literal is not closed on its line")                                 \
  X(UnterminatedComment, 103, Error, 0, "block comment is not closed")                                             \
  X(BadEscape, 104, Error, 1, "unknown escape sequence '\\%0'")                                                    \
  X(NumberTooLarge, 105, Error, 1, "number '%0' does not fit in 64 bits")                                          \
  X(MalformedNumber, 106, Error, 1, "malformed number '%0'")                                                       \
  /* Parser and expansion */                                                                                        \
  X(Expected, 201, Error, 2, "expected %0, found %1")                                                              \
  X(UnknownStatement, 202, Error, 1, "unknown statement '%0'")                                                     \
  X(MissingEnd, 203, Error, 2, "'%0' opened here is not closed by '%1'")                                           \
  X(StrayEnd, 204, Error, 1, "'%0' closes nothing here")                                                           \
  X(UnknownMacro, 205, Error, 1, "unknown macro '%0'")                                                             \
  X(MacroArity, 206, Error, 3, "macro '%0' takes %1 arguments, given %2")                                          \
  X(MacroRecursion, 207, Error, 1, "macro '%0' expands itself")                                                    \
  X(BadPastedName, 208, Error, 1, "'##' %0")                                                                       \
  X(NotInExpression, 209, Error, 1, "%0 cannot stand in a numeric expression")                                     \
  X(BadMacroArgument, 210, Error, 2, "argument %0 of '%1' is empty")                                               \
  X(RangeTestInverted, 211, Error, 2, "range %0 .. %1 is empty; the first bound must not exceed the second")       \
  X(NameInUse, 212, Error, 1, "'%0' is already a loop variable or macro parameter here")                           \
  X(ExpressionTooLarge, 213, Error, 0, "expression does not fit in 64 bits")                                       \
  X(ExpressionNegative, 214, Error, 0, "expression gives a negative number")                                       \
  X(LoopTooLong, 215, Error, 1, "loop runs more than %0 times")                                                    \
  /* Names */                                                                                                       \
  X(UnknownString, 301, Error, 1, "unknown string '%0'")                                                           \
  X(StringByNumber, 302, Error, 1,                                                                                 \
    "string %0 is written by number; strings are named, only 0 (no string) is a number")                           \
  X(UnknownGuid, 303, Error, 1, "unknown GUID '%0'")                                                               \
  X(Redeclared, 304, Error, 1, "'%0' is declared twice")                                                           \
  X(UnknownVarStore, 305, Error, 1, "unknown variable store '%0'")                                                 \
  X(VarStoreNotUsed, 306, Error, 1, "variable store '%0' is not used by this form set; add 'varstore %0;' to it")  \
  X(VarStoreDeclaredInFormSet, 307, Error, 1,                                                                      \
    "variable store '%0' is declared inside a form set; a store is declared once, outside every form set, "        \
    "and a form set names it with 'varstore %0;'")                                                                 \
  X(UnknownDefaultStore, 308, Error, 1, "unknown default store '%0'")                                              \
  X(VarStoreUsedTwice, 309, Error, 1, "variable store '%0' is used twice in this form set")                        \
  X(NoQuestionForTest, 310, Error, 1, "no question of this form set is bound to %0; add a mirror for it")          \
  X(UnknownForm, 311, Error, 1, "no form %0 in this form set")                                                     \
  X(UnknownQuestion, 312, Error, 1, "no question %0 in this form set")                                             \
  X(VarStoreUseOutsideFormSet, 313, Error, 1, "'varstore %0;' names a store for a form set, but stands outside one") \
  /* Form rules */                                                                                                  \
  X(UnknownAttribute, 401, Error, 2, "'%0' is no attribute of '%1'")                                               \
  X(DuplicateAttribute, 402, Error, 1, "attribute '%0' is given twice")                                            \
  X(MissingAttribute, 403, Error, 2, "'%0' needs the attribute '%1'")                                              \
  X(AttributeKind, 404, Error, 2, "attribute '%0' takes %1")                                                       \
  X(UnknownFlag, 405, Error, 2, "'%0' is no flag of '%1'")                                                         \
  X(NotAllowedHere, 406, Error, 2, "'%0' is not allowed %1")                                                       \
  X(DuplicateQuestionId, 407, Error, 1, "question id %0 is used twice in this form set")                           \
  X(DuplicateFormId, 408, Error, 1, "form id %0 is used twice in this form set")                                   \
  X(DuplicateVarStoreId, 409, Error, 3, "stores '%0' and '%1' have the same id %2 in this form set")               \
  X(StorageOutsideStore, 410, Error, 4, "bytes %0..%1 lie outside store '%2' of %3 bytes")                         \
  X(BadStorageWidth, 411, Error, 3, "'%0' is stored in %1 bytes; it takes %2")                                     \
  X(ValueTooWide, 412, Error, 2, "value %0 does not fit in %1 bytes")                                              \
  X(RangeInverted, 413, Error, 2, "minimum %0 is greater than maximum %1")                                         \
  X(DefaultOutsideRange, 414, Error, 3, "default %0 lies outside %1..%2")                                          \
  X(SeveralDefaultOptions, 415, Error, 0, "more than one option of this one-of is marked DEFAULT")                 \
  X(NoOptions, 416, Error, 0, "one-of has no option")                                                              \
  X(MirrorOutsideDisableIf, 417, Error, 0, "a mirror stands only inside 'disableif TRUE;'")                        \
  X(QuestionIdZero, 418, Error, 0, "question id 0 is reserved")                                                    \
  X(DuplicateOptionValue, 420, Error, 1, "option value %0 is given twice in this one-of")                          \
  X(DeclarationAfterForm, 421, Error, 1, "'%0' must come before the first form of the form set")                   \
  X(BadDate, 422, Error, 1, "%0 is no date (year/month/day)")                                                      \
  X(BadTime, 423, Error, 1, "%0 is no time (hour:minute:second)")                                                  \
  X(HeadValueMissing, 424, Error, 2, "'%0' needs %1 right after it")                                               \
  X(FormSetCount, 425, Error, 2, "'%0' holds %1 formsets; a form set file holds exactly one")                      \
  X(TestValueTooWide, 426, Error, 3, "%0 can never hold %1; it is stored in %2 bytes")                             \
  X(TooManyClassGuids, 427, Error, 1, "a form set names at most three class GUIDs, not %0")                        \
  /* Binary format limits */                                                                                        \
  X(OpcodeTooLong, 501, Error, 2, "'%0' encodes to %1 bytes; an opcode holds at most 127")                         \
  X(PackageTooLong, 502, Error, 1, "package of %0 bytes exceeds the 24-bit length field")                          \
  /* String sources */                                                                                              \
  X(MalformedStringLine, 601, Error, 0, "expected <id> <NAME> \"<text>\"")                                         \
  X(StringIdRange, 602, Error, 1, "string id %0 lies outside 1..65535")                                            \
  X(StringIdOrder, 603, Error, 2, "string id %0 follows %1; ids must increase")                                    \
  X(StringNameTwice, 604, Error, 1, "string name '%0' is defined twice")                                           \
  X(OutsideUcs2, 605, Error, 1, "character U+%0 lies outside UCS-2")                                               \
  X(BadUtf8, 606, Error, 0, "text is not valid UTF-8")                                                             \
  X(StringNameMismatch, 607, Error, 3, "string %0 is named '%1' here but '%2' in the base language")               \
  X(StringIdNotInBase, 608, Error, 2, "string %0 '%1' is not defined in the base language")                        \
  X(NoLanguageName, 609, Error, 1, "language '%0' does not define string 1, its language name")                    \
  X(BadLanguageCode, 610, Error, 2, "'%0' is none of the string block's languages (%1)")                           \
  X(BaseLanguageGap, 611, Error, 2,                                                                                \
    "ids %0..%1 are not defined; the base language defines every id from 1 to its last")                           \
  X(TranslatedIdMissing, 612, Error, 4, "%0 does not define string %1 '%2', one of the %3 ids that it translates") \
  X(TranslatedIdExtra, 613, Error, 4,                                                                              \
    "string %0 '%1' is not one of the %3 ids that %2 translates; leave it to the base language")                   \
  X(ConversionsDiffer, 614, Error, 4,                                                                              \
    "string %0 '%1' converts %2 here but %3 in the base language; a translation keeps the print "                  \
    "conversions of the base text, in order")                                                                      \
  X(LanguageOrder, 615, Error, 3, "'%0' is given after '%1'; each language is given once, in the order %2")        \
  X(BaseLanguageNotFirst, 616, Error, 2, "'%0' is given first; the first string source is the base language, %1") \
  /* Notes */                                                                                                       \
  X(ExpandedHere, 701, Note, 0, "expanded from here")                                                              \
  X(LoopPassHere, 702, Note, 1, "in the loop here, with %0")                                                       \
  X(FirstDeclaredHere, 703, Note, 1, "'%0' is first declared here")                                                \
  X(FirstUsedHere, 704, Note, 1, "%0 is first used here")                                                          \
  /* Tool */                                                                                                        \
  X(CannotRead, 901, Error, 1, "cannot read '%0'")                                                                 \
  X(CannotWrite, 902, Error, 1, "cannot write '%0'")                                                               \
  X(UnknownOption, 903, Error, 1, "unknown option '%0'")                                                           \
  X(OptionValueMissing, 904, Error, 1, "'%0' needs a value")                                                       \
  X(OutputMissing, 905, Error, 0, "--cpp and --ids are required")                                                  \
  X(NoStringSource, 906, Error, 0, "no string source given")                                                      \
  X(FormSetWithoutBlock, 907, Error, 1, "'--formset %0' names no block; write --formset BLOCK=FILE")

// The enumerator's value is the printed number itself: UnknownString is 301, and Format prints it
// as E0301. A new number must fit in 16 bits and its row must stand in rising order, because the
// check in Diagnostics.cpp compares each row with the one before it. Gaps are allowed, as between
// 418 and 420.
enum class Diag : uint16_t {
// Takes all five columns because the list passes them, but uses only the name and the number.
// Diagnostics.cpp expands the same list with another macro that keeps every column, so a row added
// to the list reaches the enum and the table together.
#define SETUPCC_DIAG_ENUM(name, number, kind, arguments, text) name = number,
  SETUPCC_DIAGNOSTICS(SETUPCC_DIAG_ENUM)
#undef SETUPCC_DIAG_ENUM
};

// Decides the letter and the word that Format prints: 'E' with "error", or 'N' with "note". The
// kind is tied to the number: the compile-time check accepts Note only for numbers 700 to 799 and
// requires it there, so moving a row between the groups means changing its kind as well.
enum class DiagKind : uint8_t { Error, Note };

// One row of the table.
struct DiagnosticRow {
  // The key by which FindDiagnostic searches. It must be greater than the id of the row before it,
  // which also rules out two rows with one number.
  Diag id;
  // Made from the enumerator by the preprocessor, so renaming a row in the list changes both. It
  // is a string literal and needs no owner.
  const char *name;  // "UnknownString"
  // Read through Diagnostic::kind(), which does not copy it, so the table stays the one place
  // where a kind is set.
  DiagKind kind;
  // One more than the highest %n in the text, which the build verifies: "expected %0, found %1"
  // takes 2. Make also asserts that the caller passed exactly this many, so changing a text's
  // placeholders means changing this column and every Report or AddNote call that uses the row.
  unsigned arguments;
  // A placeholder is '%' and a single digit, so a text can take at most ten arguments, %0 to %9;
  // "%10" would read as %1 followed by a '0'. A '%' before anything else is copied as it stands.
  const char *text;
};

// Every row, in the order of the table.
std::span<const DiagnosticRow> DiagnosticTable();

// The row of a number; null for a number that is not in the table.
const DiagnosticRow *FindDiagnostic(Diag id);

// A finished message together with the notes that explain it, all held by value, so a copy carries
// its notes along. Format calls itself for each note, which is why a note has the same type as the
// error it belongs to.
struct Diagnostic {
  // Only the number is kept, not a pointer to the row. Tests and tools can compare it directly,
  // without depending on the wording of the message.
  Diag id;
  // Where the fault is. Make clears the expansion pointer, so this is a plain position in a file;
  // how the tokens came to be there is told by the notes instead.
  SourceLocation location;
  // The row's text with its arguments already filled in, without place or number, which Format
  // puts in front. UnknownMacro with the argument "Foo" gives "unknown macro 'Foo'". It is empty
  // if the number has no row in a build without asserts.
  std::string message;
  // The steps of the expansion come first, innermost step first, because Report adds them before
  // it returns. Notes that the caller adds to the returned diagnostic follow. A macro defined
  // twice, for example, gets its FirstDeclaredHere note that way.
  std::vector<Diagnostic> notes;  // each of kind Note

  // Looks the number up in the table on each call, which is a search from the first row. A number
  // without a row counts as an Error, so it is never printed as a mere note.
  DiagKind kind() const;
  // "file:line:col: error E0301: text", then one line per note,
  // "file:line:col: note N0701: text".
  std::string Format() const;
  // Adds a note that points at another place.
  Diagnostic &AddNote(Diag note, const SourceLocation &at, std::initializer_list<std::string> args = {});
};

// Collects the diagnostics of one compilation.
class Reporter {
 public:
  // The arguments replace %0, %1, ... in the diagnostic's text; there must
  // be as many as its row says. A location inside an expansion gives the
  // diagnostic one note per step of the expansion.
  Diagnostic &Report(Diag id, const SourceLocation &location, std::initializer_list<std::string> args = {});

  // In the order in which they were reported, which need not be the order of places in the file.
  // The reference shows later reports too, but pointers or iterators into the vector may dangle
  // after the next Report, since the vector can move its elements when it grows.
  const std::vector<Diagnostic> &diagnostics() const { return diagnostics_; }
  // True as soon as anything was reported, whatever its kind, since the kind is not looked at.
  // This fits as long as notes are attached with AddNote to an error; a note passed to Report by
  // itself would count as an error here.
  bool HasErrors() const { return !diagnostics_.empty(); }
  // Counts reported diagnostics and not their notes: one fault inside a loop pass inside a macro
  // call has two notes but counts once. The count never falls, so comparing it before and after a
  // step tells whether that step reported something.
  size_t Count() const { return diagnostics_.size(); }

 private:
  // Only grows: Report appends and nothing removes. The reference that Report returns points into
  // this vector, so it holds only until the next Report. Add further notes to it at once, as in
  // Report(...).AddNote(...), and do not keep it across other work that may report.
  std::vector<Diagnostic> diagnostics_;
};

// Asks the shared hex helper for four digits. The parameter is 64 bits wide, so a caller can pass
// an id or a value without narrowing it first.
std::string Hex16(uint64_t value);  // "0x002A"

}  // namespace setupcc
