// Numbered diagnostics of the content compiler.
//
// Every diagnostic names the place it concerns as file:line:column and
// carries a fixed number, so that tests and build logs can refer to it
// whatever the wording. Numbers are grouped by the step that reports them:
// 1xx lexer, 2xx parser, 3xx name resolution, 4xx form checks, 5xx limits
// of the binary format, 6xx string sources, 9xx the tool itself.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "content/compiler/Source.h"

namespace setupcc {

enum class Diag : uint16_t {
  // Lexer
  UnexpectedCharacter = 101,
  UnterminatedString = 102,
  UnterminatedComment = 103,
  BadEscape = 104,
  NumberTooLarge = 105,
  MalformedNumber = 106,
  // Parser
  Expected = 201,
  UnknownStatement = 202,
  MissingEnd = 203,
  StrayEnd = 204,
  UnknownMacro = 205,
  MacroArity = 206,
  MacroRecursion = 207,
  BadPastedName = 208,
  BadExpression = 209,
  BadMacroArgument = 210,
  RangeTestInverted = 211,
  NameInUse = 212,
  // Resolution
  UnknownString = 301,
  StringByNumber = 302,
  UnknownGuid = 303,
  Redeclared = 304,
  UnknownVarStore = 305,
  VarStoreNotUsed = 306,
  VarStoreDeclaredInFormSet = 307,
  UnknownDefaultStore = 308,
  VarStoreUsedTwice = 309,
  NoQuestionForTest = 310,
  UnknownForm = 311,
  UnknownQuestion = 312,
  VarStoreUseOutsideFormSet = 313,
  // Form checks
  UnknownAttribute = 401,
  DuplicateAttribute = 402,
  MissingAttribute = 403,
  AttributeKind = 404,
  UnknownFlag = 405,
  NotAllowedHere = 406,
  DuplicateQuestionId = 407,
  DuplicateFormId = 408,
  DuplicateVarStoreId = 409,
  StorageOutsideStore = 410,
  BadStorageWidth = 411,
  ValueTooWide = 412,
  RangeInverted = 413,
  DefaultOutsideRange = 414,
  SeveralDefaultOptions = 415,
  NoOptions = 416,
  MirrorOutsideDisableIf = 417,
  QuestionIdZero = 418,
  DuplicateOptionValue = 420,
  DeclarationAfterForm = 421,
  BadDate = 422,
  BadTime = 423,
  HeadValueMissing = 424,
  FormSetFileContent = 425,
  TestValueTooWide = 426,
  // Binary format limits
  OpcodeTooLong = 501,
  PackageTooLong = 502,
  // String sources
  MalformedStringLine = 601,
  StringIdRange = 602,
  StringIdOrder = 603,
  StringNameTwice = 604,
  OutsideUcs2 = 605,
  BadUtf8 = 606,
  StringNameMismatch = 607,
  StringIdNotInBase = 608,
  NoLanguageName = 609,
  BadLanguageCode = 610,
  BaseLanguageGap = 611,
  TranslatedIdMissing = 612,
  TranslatedIdExtra = 613,
  ConversionsDiffer = 614,
  LanguageOrder = 615,
  BaseLanguageNotFirst = 616,
  // Tool
  CannotRead = 901,
  CannotWrite = 902,
  BadCommandLine = 903,
};

struct Diagnostic {
  Diag id;
  SourceLocation location;
  std::string message;

  std::string Format() const;  // "file:line:col: error E0301: text"
};

// Collects the diagnostics of one compilation.
class Reporter {
 public:
  // The arguments replace %0, %1, ... in the diagnostic's text.
  void Report(Diag id, const SourceLocation &location, std::initializer_list<std::string> args = {});

  const std::vector<Diagnostic> &diagnostics() const { return diagnostics_; }
  bool HasErrors() const { return !diagnostics_.empty(); }
  size_t Count() const { return diagnostics_.size(); }

 private:
  std::vector<Diagnostic> diagnostics_;
};

// The text of a diagnostic, with placeholders; empty for an unknown number.
const char *DiagnosticText(Diag id);

std::string Hex16(uint64_t value);  // "0x002A"

}  // namespace setupcc
