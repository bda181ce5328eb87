/*
 * Turns a token list into a syntax tree by recursive descent over one cursor, pos_. Statements
 * nest through ParseStatements and ParseStatement, which share a stack of the end keywords of the
 * blocks now open. Headers, values and conditions are read by the functions below them, which look
 * ahead with At and consume with Take or Expect. A syntax error is reported where it is found and
 * thrown as Failure; ParseStatement catches it, so one bad header does not end the parse.
 */
#include "content/compiler/Parser.h"

#include <algorithm>
#include <cctype>

#include "content/compiler/Expander.h"
#include "content/compiler/Lexer.h"

namespace setupcc {

namespace {

// Only the text is lowered, so the word to compare with must be given in lower case.
bool SameWord(const std::string &text, const char *word) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower == word;
}

}  // namespace

// Expansion runs between lexing and parsing, so the parser works on the expanded tokens alone. All
// three stages report to the same reporter.
syntax::File ParseFile(const SourceFile &file, Reporter &reporter) {
  Lexer lexer(file, reporter);
  Parser parser(file, ExpandTokens(lexer.Run(), reporter), reporter);
  return parser.Run();
}

// Looking past the end gives the last token again. The list must therefore not be empty, and the
// loops here rely on its last token being EndOfFile.
const Token &Parser::Peek(size_t ahead) const { return tokens_[std::min(pos_ + ahead, tokens_.size() - 1)]; }

// Never moves beyond the last token. The reference stays good after further calls, because tokens_
// does not change during parsing; callers hold on to names this way while they read on.
const Token &Parser::Take() {
  const Token &token = Peek();
  if (pos_ < tokens_.size() - 1) ++pos_;
  return token;
}

bool Parser::AtWord(const char *word, size_t ahead) const {
  return At(TokenKind::Identifier, ahead) && Peek(ahead).spelling == word;
}

// Names the token under the cursor as the one found, so it must be called before that token is
// taken.
void Parser::Fail(const char *expected) {
  reporter_.Report(Diag::Expected, Peek().location, {expected, Describe(Peek())});
  throw Failure{};
}

const Token &Parser::Expect(TokenKind kind, const char *what) {
  if (!At(kind)) Fail(what != nullptr ? what : TokenKindName(kind));
  return Take();
}

// Takes everything through the next semicolon, end keywords included. EndOfFile is left in place
// for the callers' loops to see.
void Parser::SkipStatement() {
  while (!At(TokenKind::EndOfFile) && !At(TokenKind::Semicolon)) Take();
  if (At(TokenKind::Semicolon)) Take();
}

syntax::File Parser::Run() {
  syntax::File result;
  result.source = &file_;
  // No block is open at file level, so ParseStatements reports an end keyword there as stray and
  // reads on.
  std::vector<std::string> closers;
  while (true) {
    result.statements = ParseStatements(closers);
    if (At(TokenKind::EndOfFile)) return result;
    // An end keyword that closes nothing at file level.
    reporter_.Report(Diag::StrayEnd, Peek().location, {Peek().spelling});
    SkipStatement();
  }
}

std::vector<syntax::Statement> Parser::ParseStatements(std::vector<std::string> &closers) {
  std::vector<syntax::Statement> statements;
  while (!At(TokenKind::EndOfFile)) {
    if (At(TokenKind::Identifier) && IsCloserWord(Peek().spelling)) {
      // The end keyword of any open block ends this list, not just the innermost one. If an inner
      // block lacks its end, the outer block's keyword stops both lists: the inner statement
      // reports the missing end and the outer one consumes the keyword.
      if (std::find(closers.begin(), closers.end(), Peek().spelling) != closers.end()) break;
      reporter_.Report(Diag::StrayEnd, Peek().location, {Peek().spelling});
      SkipStatement();
      continue;
    }
    syntax::Statement statement;
    // A statement refused here has already been reported and skipped.
    if (ParseStatement(closers, &statement)) statements.push_back(std::move(statement));
  }
  return statements;
}

bool Parser::ParseStatement(std::vector<std::string> &closers, syntax::Statement *out) {
  const Token &keyword = Peek();
  std::optional<Keyword> kind =
      keyword.kind == TokenKind::Identifier ? FindKeyword(keyword.spelling) : std::nullopt;
  if (!kind) {
    if (keyword.kind == TokenKind::Identifier) {
      reporter_.Report(Diag::UnknownStatement, keyword.location, {keyword.spelling});
    } else {
      reporter_.Report(Diag::Expected, keyword.location, {"a statement", Describe(keyword)});
    }
    SkipStatement();
    return false;
  }
  // Null for a statement that has no body.
  const char *closer = KeywordCloser(*kind);
  out->kind = *kind;
  out->keyword = syntax::Name{keyword.spelling, keyword.location};
  Take();
  try {
    ParseHeader(*out);
    Expect(TokenKind::Semicolon);
  } catch (const Failure &) {
    // Skipping to the semicolon lets a block with a bad header still have its body parsed and its
    // end keyword matched; otherwise that keyword would be reported as stray too.
    SkipStatement();
    out->broken = true;
  }
  // A broken simple statement is dropped, while a broken block is kept with its flag set, so its
  // body stays in the tree.
  if (closer == nullptr) return !out->broken;
  out->opensBlock = true;
  closers.push_back(closer);
  out->body = ParseStatements(closers);
  // Push and pop stay paired because every nested statement catches its own Failure, so none
  // passes through this point.
  closers.pop_back();
  if (AtWord(closer)) {
    Take();
    if (At(TokenKind::Semicolon)) {
      Take();
    } else {
      // Nothing is skipped here; the token found instead of the semicolon starts the next
      // statement.
      reporter_.Report(Diag::Expected, Peek().location, {"';'", Describe(Peek())});
    }
  } else {
    // Reported at the opening keyword, since the cursor is already at an outer block's end keyword
    // or at the end of the file.
    reporter_.Report(Diag::MissingEnd, out->keyword.location, {out->keyword.text, closer});
  }
  return true;
}

void Parser::ParseHeader(syntax::Statement &statement) {
  if (IsCondition(statement.kind)) {
    statement.condition = ParseOr();
    return;
  }
  // The name becomes the head, and the literal is stored as an attribute under the made-up key
  // "value", located at the literal.
  if (statement.kind == Keyword::Guid) {
    const Token &name = Expect(TokenKind::Identifier, "the GUID's name");
    syntax::Value head;
    head.kind = syntax::ValueKind::Identifier;
    head.text = name.spelling;
    head.location = name.location;
    statement.head = head;
    Expect(TokenKind::Equal);
    const Token &value = Expect(TokenKind::GuidLiteral);
    syntax::Value guid;
    guid.kind = syntax::ValueKind::Guid;
    guid.guid = value.guid;
    guid.location = value.location;
    statement.attributes.push_back(syntax::Attribute{syntax::Name{"value", value.location}, guid});
    return;
  }
  // Only the form with '=' directly after the keyword is read here; any other default statement
  // takes the general path below.
  if (statement.kind == Keyword::Default && At(TokenKind::Equal)) {
    Take();
    statement.head = ParseValue();
    if (At(TokenKind::Comma)) {
      Take();
      ParseAttributes(statement);
    }
    return;
  }
  if (At(TokenKind::Semicolon)) return;
  // A head and an attribute name can both be identifiers; the '=' in second place tells them
  // apart.
  bool attributesFirst = At(TokenKind::Identifier) && At(TokenKind::Equal, 1);
  if (!attributesFirst) {
    statement.head = ParseValue();
    if (!At(TokenKind::Comma)) return;
    Take();
  }
  ParseAttributes(statement);
}

// Every comma must be followed by another attribute, so a trailing comma is an error. Repeated
// keys are all kept, in source order.
void Parser::ParseAttributes(syntax::Statement &statement) {
  while (true) {
    const Token &key = Expect(TokenKind::Identifier, "an attribute name");
    syntax::Attribute attribute;
    attribute.key = syntax::Name{key.spelling, key.location};
    Expect(TokenKind::Equal);
    attribute.value = ParseValue();
    statement.attributes.push_back(std::move(attribute));
    if (!At(TokenKind::Comma)) return;
    Take();
  }
}

syntax::Value Parser::ParseValue() {
  syntax::Value first = ParseSingleValue();
  // A value without a pipe is returned unwrapped. A | B | C becomes one Flags value with three
  // entries, placed at A.
  if (!At(TokenKind::Pipe)) return first;
  syntax::Value flags;
  flags.kind = syntax::ValueKind::Flags;
  // Copied before first is moved from on the next line.
  flags.location = first.location;
  flags.flags.push_back(std::move(first));
  while (At(TokenKind::Pipe)) {
    Take();
    flags.flags.push_back(ParseSingleValue());
  }
  return flags;
}

syntax::Value Parser::ParseSingleValue() {
  syntax::Value value;
  const Token &token = Peek();
  value.location = token.location;
  switch (token.kind) {
    case TokenKind::Number: {
      Take();
      value.number = token.number;
      // A plain number keeps the kind a Value starts with; the separator after it decides between
      // date and time. 2024/1/31 gives year 2024, month 1, day 31, stored as read without a range
      // check.
      if (At(TokenKind::Slash)) {
        value.kind = syntax::ValueKind::Date;
        value.date.year = token.number;
        Take();
        value.date.month = Expect(TokenKind::Number).number;
        Expect(TokenKind::Slash);
        value.date.day = Expect(TokenKind::Number).number;
      } else if (At(TokenKind::Colon)) {
        value.kind = syntax::ValueKind::Time;
        value.time.hour = token.number;
        Take();
        value.time.minute = Expect(TokenKind::Number).number;
        Expect(TokenKind::Colon);
        value.time.second = Expect(TokenKind::Number).number;
      }
      return value;
    }
    case TokenKind::String:
      Take();
      value.kind = syntax::ValueKind::String;
      value.text = token.text;
      return value;
    case TokenKind::GuidLiteral:
      Take();
      value.kind = syntax::ValueKind::Guid;
      value.guid = token.guid;
      return value;
    case TokenKind::Identifier: {
      const Token &name = Take();
      // STRING_TOKEN(NAME) yields the same value as NAME alone, located at the inner name. Without
      // a parenthesis the word is an ordinary identifier.
      if (name.spelling == "STRING_TOKEN" && At(TokenKind::LeftParen)) {
        Take();
        const Token &inner = Expect(TokenKind::Identifier, "a string name");
        Expect(TokenKind::RightParen);
        value.kind = syntax::ValueKind::Identifier;
        value.text = inner.spelling;
        value.location = inner.location;
        return value;
      }
      if (At(TokenKind::LeftBracket)) {
        value.kind = syntax::ValueKind::Storage;
        value.storage = ParseStorage(name);
        return value;
      }
      value.kind = syntax::ValueKind::Identifier;
      value.text = name.spelling;
      return value;
    }
    default:
      Fail("a value");
  }
}

// Expects the store's name to be taken already. Store[4] gives first and last 4, Store[4..5] gives
// 4 and 5; the order of the two is not checked here.
syntax::StorageRef Parser::ParseStorage(const Token &name) {
  syntax::StorageRef storage;
  storage.store = syntax::Name{name.spelling, name.location};
  Expect(TokenKind::LeftBracket);
  storage.first = Expect(TokenKind::Number, "a byte offset").number;
  storage.last = storage.first;
  if (At(TokenKind::DotDot)) {
    Take();
    storage.last = Expect(TokenKind::Number, "a byte offset").number;
  }
  Expect(TokenKind::RightBracket);
  return storage;
}

// Lowest precedence: each operand is a whole AND chain. a or b or c groups to the left as Or(Or(a,
// b), c), each node located at its operator.
syntax::Expr Parser::ParseOr() {
  syntax::Expr left = ParseAnd();
  while (At(TokenKind::Identifier) && SameWord(Peek().spelling, "or")) {
    syntax::Expr combined;
    combined.kind = syntax::Expr::Kind::Or;
    combined.location = Take().location;
    combined.operands.push_back(std::move(left));
    combined.operands.push_back(ParseAnd());
    left = std::move(combined);
  }
  return left;
}

syntax::Expr Parser::ParseAnd() {
  syntax::Expr left = ParseUnary();
  while (At(TokenKind::Identifier) && SameWord(Peek().spelling, "and")) {
    syntax::Expr combined;
    combined.kind = syntax::Expr::Kind::And;
    combined.location = Take().location;
    combined.operands.push_back(std::move(left));
    combined.operands.push_back(ParseUnary());
    left = std::move(combined);
  }
  return left;
}

// NOT applies to the next unary only, so "not a and b" reads as And(Not(a), b); parentheses go
// back to ParseOr for a full condition.
syntax::Expr Parser::ParseUnary() {
  syntax::Expr expr;
  expr.location = Peek().location;
  if (At(TokenKind::LeftParen)) {
    Take();
    expr = ParseOr();
    Expect(TokenKind::RightParen);
    return expr;
  }
  if (!At(TokenKind::Identifier)) Fail("a condition");
  const Token &word = Take();
  if (SameWord(word.spelling, "not")) {
    expr.kind = syntax::Expr::Kind::Not;
    expr.operands.push_back(ParseUnary());
  } else if (SameWord(word.spelling, "true")) {
    expr.kind = syntax::Expr::Kind::True;
  } else if (SameWord(word.spelling, "false")) {
    expr.kind = syntax::Expr::Kind::False;
  } else if (word.spelling == "ideqval") {
    expr = ParseTest(word);
  } else {
    // Steps back onto the word just taken, so that the message names it and not the token after
    // it.
    --pos_;
    Fail("a condition");
  }
  return expr;
}

// ideqval Store[n] == v, ideqval Store[n..n+1] == v, ideqval question 0x1E == v
syntax::Expr Parser::ParseTest(const Token &keyword) {
  syntax::Expr expr;
  expr.kind = syntax::Expr::Kind::EqIdVal;
  expr.location = keyword.location;
  if (AtWord("question")) {
    Take();
    expr.byQuestionId = true;
    expr.questionId = Expect(TokenKind::Number, "a question id").number;
  } else {
    const Token &store = Expect(TokenKind::Identifier, "a variable store");
    expr.storage = ParseStorage(store);
  }
  if (AtWord("in")) return ParseRangeTest(expr);
  Expect(TokenKind::EqualEqual);
  expr.value = Expect(TokenKind::Number).number;
  return expr;
}

// <test> in A .. B: the tests == A, == A+1, ..., == B joined by OR, left
// to right, so that the postfix form reads t(A) t(A+1) OR t(A+2) OR ...
syntax::Expr Parser::ParseRangeTest(const syntax::Expr &test) {
  // Takes the "in" that ParseTest saw but left unread.
  Take();
  const Token &low = Expect(TokenKind::Number, "the range's first value");
  Expect(TokenKind::DotDot);
  const Token &high = Expect(TokenKind::Number, "the range's last value");
  if (low.number > high.number) {
    reporter_.Report(Diag::RangeTestInverted, low.location, {low.spelling, high.spelling});
    throw Failure{};
  }
  // Caps the number of tests built below at 65536. As low is not above high, this bounds both
  // ends.
  if (high.number > 0xFFFF) {
    reporter_.Report(Diag::ValueTooWide, high.location, {high.spelling, "2"});
    throw Failure{};
  }
  // 3 .. 3 stays a single test without OR; 2 .. 4 becomes Or(Or(t(2), t(3)), t(4)).
  syntax::Expr result = test;
  result.value = low.number;
  for (uint64_t value = low.number + 1; value <= high.number; ++value) {
    syntax::Expr next = test;
    next.value = value;
    syntax::Expr combined;
    combined.kind = syntax::Expr::Kind::Or;
    combined.location = test.location;
    combined.operands.push_back(std::move(result));
    combined.operands.push_back(std::move(next));
    result = std::move(combined);
  }
  return result;
}

}  // namespace setupcc
