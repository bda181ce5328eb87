#include "content/compiler/Diagnostics.h"

#include <cstdio>

#include "emulator/support/Hex.h"

namespace setupcc {

namespace {

struct DiagnosticRow {
  Diag id;
  const char *text;
};

constexpr DiagnosticRow kDiagnostics[] = {
    {Diag::UnexpectedCharacter, "unexpected character '%0'"},
    {Diag::UnterminatedString, "string literal is not closed on its line"},
    {Diag::UnterminatedComment, "block comment is not closed"},
    {Diag::BadEscape, "unknown escape sequence '\\%0'"},
    {Diag::NumberTooLarge, "number '%0' does not fit in 64 bits"},
    {Diag::MalformedNumber, "malformed number '%0'"},

    {Diag::Expected, "expected %0, found %1"},
    {Diag::UnknownStatement, "unknown statement '%0'"},
    {Diag::MissingEnd, "'%0' opened here is not closed by '%1'"},
    {Diag::StrayEnd, "'%0' closes nothing here"},
    {Diag::UnknownMacro, "unknown macro '%0'"},
    {Diag::MacroArity, "macro '%0' takes %1 arguments, given %2"},
    {Diag::MacroRecursion, "macro '%0' expands itself"},
    {Diag::BadPastedName, "'##' %0"},
    {Diag::BadExpression, "%0"},
    {Diag::BadMacroArgument, "argument %0 of '%1' is empty"},
    {Diag::RangeTestInverted, "range %0 .. %1 is empty; the first bound must not exceed the second"},
    {Diag::NameInUse, "'%0' is already a loop variable or macro parameter here"},

    {Diag::UnknownString, "unknown string '%0'"},
    {Diag::StringByNumber, "string %0 is written by number; strings are named, only 0 (no string) is a number"},
    {Diag::UnknownGuid, "unknown GUID '%0'"},
    {Diag::Redeclared, "'%0' is declared twice; the first declaration is at %1"},
    {Diag::UnknownVarStore, "unknown variable store '%0'"},
    {Diag::VarStoreNotUsed, "variable store '%0' is not used by this form set; add 'varstore %0;' to it"},
    {Diag::VarStoreDeclaredInFormSet,
     "variable store '%0' is declared inside a form set; a store is declared once, outside every form set, "
     "and a form set names it with 'varstore %0;'"},
    {Diag::UnknownDefaultStore, "unknown default store '%0'"},
    {Diag::VarStoreUsedTwice, "variable store '%0' is used twice in this form set"},
    {Diag::NoQuestionForTest, "no question of this form set is bound to %0; add a mirror for it"},
    {Diag::UnknownForm, "no form %0 in this form set"},
    {Diag::UnknownQuestion, "no question %0 in this form set"},
    {Diag::VarStoreUseOutsideFormSet, "'varstore %0;' names a store for a form set, but stands outside one"},

    {Diag::UnknownAttribute, "'%0' is no attribute of '%1'"},
    {Diag::DuplicateAttribute, "attribute '%0' is given twice"},
    {Diag::MissingAttribute, "'%0' needs the attribute '%1'"},
    {Diag::AttributeKind, "attribute '%0' takes %1"},
    {Diag::UnknownFlag, "'%0' is no flag of '%1'"},
    {Diag::NotAllowedHere, "'%0' is not allowed %1"},
    {Diag::DuplicateQuestionId, "question id %0 is used twice in this form set; the first use is at %1"},
    {Diag::DuplicateFormId, "form id %0 is used twice in this form set; the first use is at %1"},
    {Diag::DuplicateVarStoreId, "stores '%0' and '%1' have the same id %2 in this form set"},
    {Diag::StorageOutsideStore, "bytes %0..%1 lie outside store '%2' of %3 bytes"},
    {Diag::BadStorageWidth, "'%0' is stored in %1 bytes; it takes %2"},
    {Diag::ValueTooWide, "value %0 does not fit in %1 bytes"},
    {Diag::RangeInverted, "minimum %0 is greater than maximum %1"},
    {Diag::DefaultOutsideRange, "default %0 lies outside %1..%2"},
    {Diag::SeveralDefaultOptions, "more than one option of this one-of is marked DEFAULT"},
    {Diag::NoOptions, "one-of has no option"},
    {Diag::MirrorOutsideDisableIf, "a mirror stands only inside 'disableif TRUE;'"},
    {Diag::QuestionIdZero, "question id 0 is reserved"},
    {Diag::DuplicateOptionValue, "option value %0 is given twice in this one-of"},
    {Diag::DeclarationAfterForm, "'%0' must come before the first form of the form set"},
    {Diag::BadDate, "%0 is no date (year/month/day)"},
    {Diag::BadTime, "%0 is no time (hour:minute:second)"},
    {Diag::HeadValueMissing, "'%0' needs %1 right after it"},
    {Diag::FormSetFileContent, "%0"},
    {Diag::TestValueTooWide, "%0 can never hold %1; it is stored in %2 bytes"},

    {Diag::OpcodeTooLong, "'%0' encodes to %1 bytes; an opcode holds at most 127"},
    {Diag::PackageTooLong, "package of %0 bytes exceeds the 24-bit length field"},

    {Diag::MalformedStringLine, "expected <id> <NAME> \"<text>\""},
    {Diag::StringIdRange, "string id %0 lies outside 1..65535"},
    {Diag::StringIdOrder, "string id %0 follows %1; ids must increase"},
    {Diag::StringNameTwice, "string name '%0' is defined twice; the first definition is at %1"},
    {Diag::OutsideUcs2, "character U+%0 lies outside UCS-2"},
    {Diag::BadUtf8, "text is not valid UTF-8"},
    {Diag::StringNameMismatch, "string %0 is named '%1' here but '%2' in the base language"},
    {Diag::StringIdNotInBase, "string %0 '%1' is not defined in the base language"},
    {Diag::NoLanguageName, "language '%0' does not define string 1, its language name"},
    {Diag::BadLanguageCode, "'%0' is none of the string block's languages (%1)"},
    {Diag::BaseLanguageGap, "ids %0..%1 are not defined; the base language defines every id from 1 to its last"},
    {Diag::TranslatedIdMissing, "%0 does not define string %1 '%2', one of the %3 ids that it translates"},
    {Diag::TranslatedIdExtra,
     "string %0 '%1' is not one of the %3 ids that %2 translates; leave it to the base language"},
    {Diag::ConversionsDiffer,
     "string %0 '%1' converts %2 here but %3 in the base language; a translation keeps the print "
     "conversions of the base text, in order"},
    {Diag::LanguageOrder, "'%0' is given after '%1'; each language is given once, in the order %2"},
    {Diag::BaseLanguageNotFirst, "'%0' is given first; the first string source is the base language, %1"},

    {Diag::CannotRead, "cannot read '%0'"},
    {Diag::CannotWrite, "cannot write '%0'"},
    {Diag::BadCommandLine, "%0"},
};

std::string Substitute(const char *text, std::initializer_list<std::string> args) {
  std::string out;
  for (const char *p = text; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] >= '0' && p[1] <= '9') {
      size_t index = static_cast<size_t>(p[1] - '0');
      if (index < args.size()) {
        out += *(args.begin() + index);
      }
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

}  // namespace

const char *DiagnosticText(Diag id) {
  for (const DiagnosticRow &row : kDiagnostics) {
    if (row.id == id) {
      return row.text;
    }
  }
  return "";
}

std::string Diagnostic::Format() const {
  char number[8];
  std::snprintf(number, sizeof number, "E%04u", static_cast<unsigned>(id));
  std::string text = location.Format() + ": error " + number + ": " + message;
  if (location.expansion) text += " (expanded " + *location.expansion + ")";
  return text;
}

void Reporter::Report(Diag id, const SourceLocation &location, std::initializer_list<std::string> args) {
  diagnostics_.push_back(Diagnostic{id, location, Substitute(DiagnosticText(id), args)});
}

std::string Hex16(uint64_t value) {
  return emu::HexNumber(value, 4);
}

}  // namespace setupcc
