// Reads the tokens of a form source into its syntax tree.
#pragma once

#include <string>
#include <vector>

#include "content/compiler/Diagnostics.h"
#include "content/compiler/Syntax.h"
#include "content/compiler/Token.h"

namespace setupcc {

class Parser {
 public:
  Parser(const SourceFile &file, std::vector<Token> tokens, Reporter &reporter)
      : file_(file), tokens_(std::move(tokens)), reporter_(reporter) {}

  syntax::File Run();

 private:
  struct Failure {};  // thrown after a diagnostic; the statement is skipped

  const Token &Peek(size_t ahead = 0) const;
  const Token &Take();
  bool At(TokenKind kind, size_t ahead = 0) const { return Peek(ahead).kind == kind; }
  bool AtWord(const char *word, size_t ahead = 0) const;
  const Token &Expect(TokenKind kind, const char *what = nullptr);
  [[noreturn]] void Fail(const char *expected);
  void SkipStatement();

  // Parses statements until one of the enclosing blocks' end keywords (or
  // the end of the file); leaves that keyword unread.
  std::vector<syntax::Statement> ParseStatements(std::vector<std::string> &closers);
  bool ParseStatement(std::vector<std::string> &closers, syntax::Statement *out);
  void ParseHeader(syntax::Statement &statement);
  void ParseAttributes(syntax::Statement &statement);
  syntax::Value ParseValue();
  syntax::Value ParseSingleValue();
  syntax::StorageRef ParseStorage(const Token &name);
  syntax::Expr ParseOr();
  syntax::Expr ParseAnd();
  syntax::Expr ParseUnary();
  syntax::Expr ParseTest(const Token &keyword);
  syntax::Expr ParseRangeTest(const syntax::Expr &test);

  const SourceFile &file_;
  std::vector<Token> tokens_;
  Reporter &reporter_;
  size_t pos_ = 0;
};

// Lexes and parses one file.
syntax::File ParseFile(const SourceFile &file, Reporter &reporter);

}  // namespace setupcc
