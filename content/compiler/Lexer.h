// Splits a form source into tokens. Comments are // to the end of the line
// and /* ... */; GUIDs are written in registry form and lexed as one token.
#pragma once

#include <vector>

#include "content/compiler/Diagnostics.h"
#include "content/compiler/Token.h"

namespace setupcc {

class Lexer {
 public:
  Lexer(const SourceFile &file, Reporter &reporter) : file_(file), reporter_(reporter) {}

  // Every token of the file; the last one is EndOfFile.
  std::vector<Token> Run();

 private:
  bool AtEnd() const { return pos_ >= file_.text.size(); }
  char Peek(size_t ahead = 0) const;
  void Advance(size_t count = 1);
  SourceLocation Here() const;
  bool SkipBlankAndComments();
  Token Next();
  Token LexNumber();
  Token LexIdentifier();
  Token LexGuid();
  Token LexString();
  Token LexPunctuation();
  Token Make(TokenKind kind, size_t start, SourceLocation location) const;

  const SourceFile &file_;
  Reporter &reporter_;
  size_t pos_ = 0;
  uint32_t line_ = 1;
  uint32_t column_ = 1;
};

}  // namespace setupcc
