/*
 * Splits the text of a source file into tokens with their locations. Run collects tokens from Next
 * until the end-of-file token, which is always the last in the list. Next skips blanks and
 * comments and then chooses a token reader by what stands at the current position. Errors go to
 * the reporter and reading goes on after them, though an unclosed block comment uses up the rest
 * of the file.
 */
#include "content/compiler/Lexer.h"

#include <cctype>

#include "emulator/support/Guids.h"
#include "emulator/support/Hex.h"

namespace setupcc {

namespace {

struct Punctuation {
  const char *spelling;
  TokenKind kind;
};

// Longer spellings first, so that "==" wins over "=" and ".." is whole.
constexpr Punctuation kPunctuation[] = {
    {"==", TokenKind::EqualEqual}, {"..", TokenKind::DotDot},      {"##", TokenKind::HashHash},
    {",", TokenKind::Comma},       {"+", TokenKind::Plus},         {"-", TokenKind::Minus},
    {"*", TokenKind::Star},
    {";", TokenKind::Semicolon},   {"=", TokenKind::Equal},        {"(", TokenKind::LeftParen},
    {")", TokenKind::RightParen},  {"[", TokenKind::LeftBracket},  {"]", TokenKind::RightBracket},
    {"|", TokenKind::Pipe},        {"/", TokenKind::Slash},        {":", TokenKind::Colon},
};

struct Escape {
  char written;
  char meant;
};

constexpr Escape kEscapes[] = {{'"', '"'}, {'\\', '\\'}, {'n', '\n'}, {'t', '\t'}};

// The cast matters: the cctype functions are undefined for negative values, which a plain char can
// have for bytes above 127.
bool IsIdentifierStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

const char *TokenKindName(TokenKind kind) {
  switch (kind) {
    case TokenKind::Identifier: return "a name";
    case TokenKind::Number: return "a number";
    case TokenKind::String: return "a string";
    case TokenKind::GuidLiteral: return "a GUID";
    case TokenKind::Comma: return "','";
    case TokenKind::Semicolon: return "';'";
    case TokenKind::Equal: return "'='";
    case TokenKind::EqualEqual: return "'=='";
    case TokenKind::LeftParen: return "'('";
    case TokenKind::RightParen: return "')'";
    case TokenKind::LeftBracket: return "'['";
    case TokenKind::RightBracket: return "']'";
    case TokenKind::DotDot: return "'..'";
    case TokenKind::Pipe: return "'|'";
    case TokenKind::Slash: return "'/'";
    case TokenKind::Colon: return "':'";
    case TokenKind::Plus: return "'+'";
    case TokenKind::Minus: return "'-'";
    case TokenKind::Star: return "'*'";
    case TokenKind::HashHash: return "'##'";
    case TokenKind::EndOfFile: return "the end of the file";
  }
  return "?";
}

std::string Describe(const Token &token) {
  if (token.kind == TokenKind::EndOfFile) {
    return TokenKindName(token.kind);
  }
  return "'" + token.spelling + "'";
}

// Past the end this gives '\0' instead of failing, so callers can look ahead without a bounds
// check. Loops still test AtEnd, since the text itself could hold a zero byte.
char Lexer::Peek(size_t ahead) const {
  size_t at = pos_ + ahead;
  return at < file_.text.size() ? file_.text[at] : '\0';
}

// Moves character by character, even for long tokens, so that line and column stay in step with
// the position. Columns count bytes, a tab as one, and the move stops at the end of the text.
void Lexer::Advance(size_t count) {
  for (size_t i = 0; i < count && !AtEnd(); ++i) {
    if (file_.text[pos_] == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
    ++pos_;
  }
}

SourceLocation Lexer::Here() const { return SourceLocation{&file_, line_, column_}; }

// The spelling runs from start to the current position, so call this after advancing over the
// token, with the location taken before.
Token Lexer::Make(TokenKind kind, size_t start, SourceLocation location) const {
  Token token;
  token.kind = kind;
  token.spelling = file_.text.substr(start, pos_ - start);
  token.location = location;
  return token;
}

// False when an unclosed block comment ran to the end of the file.
bool Lexer::SkipBlankAndComments() {
  while (!AtEnd()) {
    char c = Peek();
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      Advance();
    } else if (c == '/' && Peek(1) == '/') {
      while (!AtEnd() && Peek() != '\n') Advance();
    } else if (c == '/' && Peek(1) == '*') {
      SourceLocation opened = Here();
      Advance(2);
      while (!AtEnd() && !(Peek() == '*' && Peek(1) == '/')) Advance();
      if (AtEnd()) {
        reporter_.Report(Diag::UnterminatedComment, opened);
        return false;
      }
      Advance(2);
    } else {
      return true;
    }
  }
  return true;
}

std::vector<Token> Lexer::Run() {
  std::vector<Token> tokens;
  while (true) {
    Token token = Next();
    bool end = token.kind == TokenKind::EndOfFile;
    tokens.push_back(std::move(token));
    if (end) return tokens;
  }
}

Token Lexer::Next() {
  while (true) {
    if (!SkipBlankAndComments() || AtEnd()) {
      return Make(TokenKind::EndOfFile, pos_, Here());
    }
    std::string_view rest(file_.text.data() + pos_, file_.text.size() - pos_);
    // GUIDs are tried first because they begin like a number or a name: 4D2B0B66-... would
    // otherwise be read as a malformed number. A letter, digit or underscore right after the 36
    // characters rules a GUID out.
    if (emu::StartsWithGuid(rest) && !IsIdentifierChar(Peek(emu::kGuidTextLength))) return LexGuid();
    char c = Peek();
    if (std::isdigit(static_cast<unsigned char>(c))) return LexNumber();
    if (IsIdentifierStart(c)) return LexIdentifier();
    if (c == '"') return LexString();
    Token token = LexPunctuation();
    // The end was ruled out above, so EndOfFile here means that no punctuation matched. The
    // character is then reported and skipped, and the loop tries again.
    if (token.kind != TokenKind::EndOfFile) return token;
    reporter_.Report(Diag::UnexpectedCharacter, Here(), {std::string(1, c)});
    Advance();
  }
}

Token Lexer::LexGuid() {
  size_t start = pos_;
  SourceLocation location = Here();
  Advance(emu::kGuidTextLength);
  Token token = Make(TokenKind::GuidLiteral, start, location);
  // Dereferenced without a test because Next has already checked the shape of these 36 characters.
  token.guid = *ParseGuid(token.spelling);
  return token;
}

Token Lexer::LexNumber() {
  size_t start = pos_;
  SourceLocation location = Here();
  while (IsIdentifierChar(Peek())) Advance();
  // Letters and underscores were taken along with the digits, so "12ab" is one malformed number
  // and not a number followed by a name.
  Token token = Make(TokenKind::Number, start, location);
  const std::string &s = token.spelling;
  // A bare "0x" is too short to count as hex; it is read as decimal and reported at the 'x'.
  bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  unsigned base = hex ? 16 : 10;
  uint64_t value = 0;
  for (size_t i = hex ? 2 : 0; i < s.size(); ++i) {
    int digit = emu::HexDigitValue(static_cast<unsigned char>(s[i]));
    if (digit < 0 || static_cast<unsigned>(digit) >= base) {
      reporter_.Report(Diag::MalformedNumber, location, {s});
      return token;
    }
    // Tests before multiplying, as the product could wrap. With 1844674407370955161 read so far, a
    // further 5 just fits in 64 bits, while a 6 is reported as too large.
    if (value > (UINT64_MAX - static_cast<uint64_t>(digit)) / base) {
      reporter_.Report(Diag::NumberTooLarge, location, {s});
      return token;
    }
    value = value * base + static_cast<uint64_t>(digit);
  }
  token.number = value;
  return token;
}

Token Lexer::LexIdentifier() {
  size_t start = pos_;
  SourceLocation location = Here();
  while (IsIdentifierChar(Peek())) Advance();
  return Make(TokenKind::Identifier, start, location);
}

Token Lexer::LexString() {
  size_t start = pos_;
  SourceLocation location = Here();
  std::string text;
  Advance();
  // A string ends at the line break at the latest, so a missing quote doesn't swallow the lines
  // below it.
  while (!AtEnd() && Peek() != '"' && Peek() != '\n') {
    if (Peek() != '\\') {
      text += Peek();
      Advance();
      continue;
    }
    SourceLocation escapeAt = Here();
    char written = Peek(1);
    bool known = false;
    for (const Escape &escape : kEscapes) {
      if (escape.written == written) {
        text += escape.meant;
        known = true;
      }
    }
    // An unknown escape adds nothing to the text, and reading of the string continues after it.
    if (!known) reporter_.Report(Diag::BadEscape, escapeAt, {std::string(1, written)});
    // Skips the backslash and the escaped character together, so that an escaped quote doesn't end
    // the string.
    Advance(2);
  }
  // Covers the end of the file too, where Peek gives '\0'.
  if (Peek() != '"') {
    reporter_.Report(Diag::UnterminatedString, location);
  } else {
    Advance();
  }
  // The spelling keeps the quotes and backslashes as written; text holds the decoded characters.
  Token token = Make(TokenKind::String, start, location);
  token.text = std::move(text);
  return token;
}

Token Lexer::LexPunctuation() {
  for (const Punctuation &p : kPunctuation) {
    std::string_view spelling(p.spelling);
    // Near the end of the file compare uses just the characters that are left, so a two-character
    // spelling can't match a single last one.
    if (file_.text.compare(pos_, spelling.size(), spelling) == 0) {
      size_t start = pos_;
      SourceLocation location = Here();
      Advance(spelling.size());
      return Make(p.kind, start, location);
    }
  }
  // Stands for "no match" and consumes nothing; Next depends on both.
  return Make(TokenKind::EndOfFile, pos_, Here());
}

}  // namespace setupcc
