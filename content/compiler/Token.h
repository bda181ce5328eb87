// Tokens of the form sources.
#pragma once

#include <cstdint>
#include <string>

#include "content/compiler/Guid.h"
#include "content/compiler/Source.h"

namespace setupcc {

enum class TokenKind {
  Identifier,
  Number,
  String,
  GuidLiteral,
  Comma,
  Semicolon,
  Equal,
  EqualEqual,
  LeftParen,
  RightParen,
  LeftBracket,
  RightBracket,
  DotDot,
  Pipe,
  Slash,
  Colon,
  Plus,
  Minus,
  Star,
  HashHash,
  EndOfFile,
};

struct Token {
  TokenKind kind = TokenKind::EndOfFile;
  std::string spelling;  // as written in the source
  uint64_t number = 0;   // Number
  std::string text;      // String, escapes resolved (UTF-8)
  Guid guid;             // GuidLiteral
  SourceLocation location;
};

// How a token kind is named in diagnostics.
const char *TokenKindName(TokenKind kind);
// A token as named in diagnostics: its spelling, or its kind at the end.
std::string Describe(const Token &token);

}  // namespace setupcc
