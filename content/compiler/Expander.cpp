/*
 * Rewrites a token list by carrying out its macro definitions, for loops and expand calls, so that
 * plain statements are left. Block goes through a range statement by statement: definitions are
 * stored, loops and calls run Block again on their body with new bindings, and other statements
 * are resolved and appended to the output. Resolving replaces bound names, then pastes around
 * '##', then works out arithmetic, in that order. Tokens made inside a loop or call carry a chain
 * of expansion steps, from which the reporter makes notes. After a fault the work goes on, so one
 * run can report several.
 */
#include "content/compiler/Expander.h"

#include <cctype>
#include <map>
#include <memory>
#include <string>

namespace setupcc {

namespace {

using TokenList = std::vector<Token>;
using Bindings = std::map<std::string, TokenList>;
using Note = std::shared_ptr<const Expansion>;

// The body is stored as written and resolved anew at each call, when the parameters have values.
// It leaves out the header and the 'endmacro' statement.
struct Macro {
  std::vector<std::string> params;
  TokenList body;
  SourceLocation location;
};

// Bounds the nesting of calls, and so the recursion of Block through Call: with 64 macros active,
// a further call is refused.
constexpr size_t kMaxDepth = 64;
// The most passes one loop may make, 65536. Nested loops are each measured alone, so their passes
// multiply.
constexpr uint64_t kMaxIterations = 0x10000;

bool IsWord(const Token &token, const char *word) {
  return token.kind == TokenKind::Identifier && token.spelling == word;
}

// Just past the ';' that ends the statement starting at `from`, or `end`.
size_t StatementEnd(const TokenList &t, size_t from, size_t end) {
  for (size_t i = from; i < end; ++i) {
    if (t[i].kind == TokenKind::Semicolon) return i + 1;
  }
  return end;
}

// The first statement at the body's own level that starts with `close`,
// or `end` when there is none.
size_t FindClose(const TokenList &t, size_t from, size_t end, const char *open, const char *close) {
  // Counts the inner blocks still open. In "for ..; for ..; endfor; endfor;" searched from after
  // the first header, the inner 'for' raises it to 1, the first 'endfor' lowers it to 0 and the
  // second is returned. Only the first word of a statement is looked at.
  size_t depth = 0;
  for (size_t pos = from; pos < end; pos = StatementEnd(t, pos, end)) {
    if (IsWord(t[pos], open)) ++depth;
    if (IsWord(t[pos], close)) {
      if (depth == 0) return pos;
      --depth;
    }
  }
  return end;
}

Note MakeNote(const SourceLocation &at, const std::string &binding, const Note &outer) {
  SourceLocation plain = at;
  plain.expansion = nullptr;
  // The place loses its own chain because `outer` already carries it. Shared ownership lets tokens
  // keep their chain after the expander is gone.
  return std::make_shared<const Expansion>(Expansion{plain, binding, outer});
}

Token NumberToken(uint64_t value, const SourceLocation &location) {
  Token token;
  token.kind = TokenKind::Number;
  token.number = value;
  token.spelling = std::to_string(value);
  token.location = location;
  return token;
}

bool Pastable(const Token &token) {
  return token.kind == TokenKind::Identifier || token.kind == TokenKind::Number;
}

std::string PasteText(const Token &token) {
  // A number is pasted by its value in decimal, not as it was written: 0x10 after "Q" gives "Q16".
  return token.kind == TokenKind::Number ? std::to_string(token.number) : token.spelling;
}

// ---------------------------------------------------------------------------
// Numeric expressions over the tokens of one statement: + - * and
// parentheses, the usual precedence, 64-bit results.
class ExpressionReader {
 public:
  ExpressionReader(const TokenList &t, size_t at) : t_(t), pos_(at) {}

  bool Run() { return Sum(value_); }
  size_t end() const { return pos_; }
  __int128 value() const { return value_; }
  bool usedOperator() const { return usedOperator_; }
  bool overflow() const { return overflow_; }
  size_t failedAt() const { return failedAt_; }

 private:
  // The first value that no longer fits in 64 bits. Working in 128 bits leaves room for a sum of
  // two terms below it, and for results below zero on the way: 2 - 5 + 4 passes through -3 and
  // ends at 1.
  static constexpr __int128 kLimit = (static_cast<__int128>(1) << 64);

  bool At(TokenKind kind) const { return pos_ < t_.size() && t_[pos_].kind == kind; }

  bool Fail() {
    // Clamped to the last token, so that the caller can name a token even when the expression ran
    // off the end.
    failedAt_ = pos_ < t_.size() ? pos_ : t_.size() - 1;
    return false;
  }

  // Reads whole products between its signs, which gives '*' its precedence: in 2 + 3 * 4 the right
  // side is read as 12 and the sum is 14.
  bool Sum(__int128 &value) {
    if (!Product(value)) return false;
    while (At(TokenKind::Plus) || At(TokenKind::Minus)) {
      bool plus = At(TokenKind::Plus);
      ++pos_;
      usedOperator_ = true;
      __int128 right = 0;
      if (!Product(right)) return false;
      value = plus ? value + right : value - right;
      // Tested after each step, not just at the end, so an expression that leaves the range and
      // comes back is still reported.
      if (value >= kLimit || value <= -kLimit) overflow_ = true;
    }
    return true;
  }

  bool Product(__int128 &value) {
    if (!Primary(value)) return false;
    while (At(TokenKind::Star)) {
      ++pos_;
      usedOperator_ = true;
      __int128 right = 0;
      if (!Primary(right)) return false;
      if (right != 0 && (value >= kLimit / right || value <= -kLimit / right)) overflow_ = true;
      // Once the flag is set the value no longer matters; zero keeps the following steps small.
      value = overflow_ ? 0 : value * right;
    }
    return true;
  }

  // There is no sign here, so an expression cannot begin with '-'.
  bool Primary(__int128 &value) {
    if (At(TokenKind::Number)) {
      value = t_[pos_++].number;
      return true;
    }
    if (!At(TokenKind::LeftParen)) return Fail();
    ++pos_;
    if (!Sum(value)) return false;
    if (!At(TokenKind::RightParen)) return Fail();
    ++pos_;
    usedOperator_ = true;
    return true;
  }

  const TokenList &t_;
  size_t pos_;
  __int128 value_ = 0;
  bool usedOperator_ = false;
  // Never cleared once set. Checked reads it before it looks at the value.
  bool overflow_ = false;
  size_t failedAt_ = 0;
};

// ---------------------------------------------------------------------------
class Expander {
 public:
  explicit Expander(Reporter &reporter) : reporter_(reporter) {}

  TokenList Run(const TokenList &tokens) {
    TokenList out;
    // The last token is kept out of the range and appended untouched, so the list must hold at
    // least one token. This is the only call with topLevel true, which is why macros can be
    // defined nowhere but outside loops and macros.
    Block(tokens, 0, tokens.size() - 1, Bindings{}, nullptr, true, out);
    out.push_back(tokens.back());
    return out;
  }

 private:
  void Block(const TokenList &t, size_t begin, size_t end, const Bindings &names, const Note &note, bool topLevel,
             TokenList &out) {
    size_t pos = begin;
    while (pos < end) {
      // Keywords are recognised before names are replaced, so a bound value cannot open a loop or
      // a definition.
      const Token &keyword = t[pos];
      if (IsWord(keyword, "macro")) {
        pos = DefineMacro(t, pos, end, topLevel);
        continue;
      }
      if (IsWord(keyword, "for")) {
        pos = Loop(t, pos, end, names, note, out);
        continue;
      }
      size_t next = StatementEnd(t, pos, end);
      if (IsWord(keyword, "endmacro") || IsWord(keyword, "endfor")) {
        reporter_.Report(Diag::StrayEnd, keyword.location, {keyword.spelling});
      } else {
        TokenList statement = Resolve(t, pos, next, names, note);
        if (!statement.empty() && IsWord(statement[0], "expand")) {
          Call(statement, note, out);
        } else {
          out.insert(out.end(), statement.begin(), statement.end());
        }
      }
      pos = next;
    }
  }

  // The tokens of [from, to) with the names in scope replaced, names
  // pasted and numeric expressions evaluated.
  TokenList Resolve(const TokenList &t, size_t from, size_t to, const Bindings &names, const Note &note) {
    TokenList resolved;
    for (size_t i = from; i < to; ++i) {
      auto bound = t[i].kind == TokenKind::Identifier ? names.find(t[i].spelling) : names.end();
      if (bound == names.end()) {
        resolved.push_back(t[i]);
        // Outside every expansion the note is null, and the token keeps the location it came with.
        if (note) resolved.back().location.expansion = note;
        continue;
      }
      for (Token token : bound->second) {
        // A replaced token takes the place of the name it stands for, so a fault is reported where
        // the name is used and not where its value was written.
        token.location = t[i].location;
        token.location.expansion = note;
        resolved.push_back(std::move(token));
      }
    }
    // Pasting must come before arithmetic, so that a number next to '##' becomes part of the name.
    // With k = 3, Q ## k gives the one name Q3.
    return Fold(Paste(std::move(resolved)));
  }

  TokenList Paste(TokenList tokens) {
    TokenList out;
    for (size_t i = 0; i < tokens.size(); ++i) {
      if (tokens[i].kind != TokenKind::HashHash) {
        out.push_back(tokens[i]);
        continue;
      }
      // The left side is taken from the output, so a chain works from left to right: A ## B ## C
      // first gives AB, then ABC. When a side does not fit, only the '##' is dropped.
      if (out.empty() || i + 1 >= tokens.size() || !Pastable(out.back()) || !Pastable(tokens[i + 1])) {
        reporter_.Report(Diag::BadPastedName, tokens[i].location, {"needs a name or a number on each side"});
        continue;
      }
      std::string joined = PasteText(out.back()) + PasteText(tokens[i + 1]);
      // 1 ## 2 gives "12", which is reported, but the token still becomes an identifier so that
      // the statement keeps its shape.
      if (!std::isalpha(static_cast<unsigned char>(joined[0])) && joined[0] != '_') {
        reporter_.Report(Diag::BadPastedName, tokens[i].location, {"gives '" + joined + "', which is no name"});
      }
      out.back().kind = TokenKind::Identifier;
      out.back().spelling = joined;
      ++i;
    }
    return out;
  }

  TokenList Fold(TokenList tokens) {
    TokenList out;
    size_t i = 0;
    while (i < tokens.size()) {
      bool starts = tokens[i].kind == TokenKind::Number || tokens[i].kind == TokenKind::LeftParen;
      ExpressionReader reader(tokens, i);
      // A lone number stops the reader after one token and is passed on below with its own
      // spelling.
      if (starts && reader.Run() && reader.end() - i > 1) {
        out.push_back(NumberToken(Checked(reader, tokens[i]), tokens[i].location));
        i = reader.end();
        continue;
      }
      // A run that opens with '(' may be a grouped condition or an
      // argument list; only one that opens with a number must be numeric.
      if (tokens[i].kind == TokenKind::Number && reader.usedOperator()) {
        const Token &bad = tokens[reader.failedAt()];
        reporter_.Report(Diag::NotInExpression, bad.location, {Describe(bad)});
        out.push_back(NumberToken(0, tokens[i].location));
        i = reader.failedAt() + 1;
        continue;
      }
      out.push_back(tokens[i]);
      ++i;
    }
    return out;
  }

  uint64_t Checked(const ExpressionReader &reader, const Token &first) {
    if (reader.overflow() || reader.value() > static_cast<__int128>(UINT64_MAX)) {
      reporter_.Report(Diag::ExpressionTooLarge, first.location);
      // Zero stands in for the result, so the rest of the statement can still be checked.
      return 0;
    }
    if (reader.value() < 0) {
      reporter_.Report(Diag::ExpressionNegative, first.location);
      return 0;
    }
    return static_cast<uint64_t>(reader.value());
  }

  // macro Name(P1, ...);  body  endmacro;
  size_t DefineMacro(const TokenList &t, size_t pos, size_t end, bool topLevel) {
    size_t headerEnd = StatementEnd(t, pos, end);
    size_t close = FindClose(t, headerEnd, end, "macro", "endmacro");
    if (close == end) {
      reporter_.Report(Diag::MissingEnd, t[pos].location, {"macro", "endmacro"});
      // Without a closing word the extent of the body is unknown, so the rest of the range is
      // skipped.
      return end;
    }
    size_t after = StatementEnd(t, close, end);
    if (!topLevel) {
      reporter_.Report(Diag::NotAllowedHere, t[pos].location, {"macro", "inside a loop or a macro"});
      return after;
    }
    Macro macro;
    macro.location = t[pos].location;
    std::string name;
    if (!MacroHeader(t, pos + 1, headerEnd, name, macro.params)) return after;
    // A second definition does not replace the first; its body is never stored.
    auto [first, inserted] = macros_.emplace(name, macro);
    if (!inserted) {
      reporter_.Report(Diag::Redeclared, t[pos + 1].location, {name})
          .AddNote(Diag::FirstDeclaredHere, first->second.location, {name});
      return after;
    }
    first->second.body.assign(t.begin() + static_cast<long>(headerEnd), t.begin() + static_cast<long>(close));
    return after;
  }

  // Name ( [P {, P}] ) ;
  bool MacroHeader(const TokenList &t, size_t pos, size_t end, std::string &name, std::vector<std::string> &params) {
    auto expect = [&](TokenKind kind, const char *what) {
      if (pos < end && t[pos].kind == kind) return true;
      const Token &found = t[pos < end ? pos : end - 1];
      reporter_.Report(Diag::Expected, found.location, {what, Describe(found)});
      return false;
    };
    if (!expect(TokenKind::Identifier, "the macro's name")) return false;
    name = t[pos++].spelling;
    if (!expect(TokenKind::LeftParen, "'('")) return false;
    ++pos;
    while (pos < end && t[pos].kind != TokenKind::RightParen) {
      if (!params.empty()) {
        if (!expect(TokenKind::Comma, "',' or ')'")) return false;
        ++pos;
      }
      if (!expect(TokenKind::Identifier, "a parameter name")) return false;
      for (const std::string &param : params) {
        if (param == t[pos].spelling) {
          reporter_.Report(Diag::NameInUse, t[pos].location, {param});
          return false;
        }
      }
      params.push_back(t[pos++].spelling);
    }
    if (!expect(TokenKind::RightParen, "')'")) return false;
    ++pos;
    return expect(TokenKind::Semicolon, "';'");
  }

  // for k = First .. Last;  body  endfor;
  size_t Loop(const TokenList &t, size_t pos, size_t end, const Bindings &names, const Note &note, TokenList &out) {
    size_t headerEnd = StatementEnd(t, pos, end);
    size_t close = FindClose(t, headerEnd, end, "for", "endfor");
    if (close == end) {
      reporter_.Report(Diag::MissingEnd, t[pos].location, {"for", "endfor"});
      return end;
    }
    size_t after = StatementEnd(t, close, end);
    if (pos + 2 >= headerEnd || t[pos + 1].kind != TokenKind::Identifier || t[pos + 2].kind != TokenKind::Equal) {
      const Token &found = t[pos + 1 < headerEnd ? pos + 1 : pos];
      reporter_.Report(Diag::Expected, found.location, {"'<name> =' after 'for'", Describe(found)});
      return after;
    }
    const Token &variable = t[pos + 1];
    // Hiding an outer loop variable or a parameter is refused, so a name has one meaning
    // throughout a body.
    if (names.count(variable.spelling) != 0) {
      reporter_.Report(Diag::NameInUse, variable.location, {variable.spelling});
      return after;
    }
    // Bounds may use outer names and arithmetic. With N = 4, "0 .. N - 1;" becomes "0 .. 3;", the
    // four tokens tested next.
    TokenList bounds = Resolve(t, pos + 3, headerEnd, names, note);
    bool shaped = bounds.size() == 4 && bounds[0].kind == TokenKind::Number && bounds[1].kind == TokenKind::DotDot &&
                  bounds[2].kind == TokenKind::Number && bounds[3].kind == TokenKind::Semicolon;
    if (!shaped) {
      const Token &found = bounds.empty() ? t[pos] : bounds[0];
      reporter_.Report(Diag::Expected, found.location, {"'<first> .. <last>;'", Describe(found)});
      return after;
    }
    uint64_t first = bounds[0].number;
    uint64_t last = bounds[2].number;
    // 0 .. 65535 differs by 65535 and is allowed, with 65536 passes; 0 .. 65536 is refused.
    // Testing the order first keeps the subtraction from wrapping; reversed bounds give no pass
    // and no report.
    if (last >= first && last - first >= kMaxIterations) {
      reporter_.Report(Diag::LoopTooLong, bounds[0].location, {std::to_string(kMaxIterations)});
      return after;
    }
    for (uint64_t value = first; value <= last && last >= first; ++value) {
      Bindings inner = names;
      inner[variable.spelling] = {NumberToken(value, variable.location)};
      Note here = MakeNote(t[pos].location, variable.spelling + " = " + std::to_string(value), note);
      Block(t, headerEnd, close, inner, here, false, out);
      // Without this, a loop ending at the largest 64-bit value would wrap to 0 and never stop.
      if (value == UINT64_MAX) break;
    }
    return after;
  }

  // expand Name(A1, ...);  with the names of the caller already resolved.
  void Call(const TokenList &statement, const Note &note, TokenList &out) {
    std::string name;
    std::vector<TokenList> args;
    if (!CallHeader(statement, name, args)) return;
    const Token &at = statement[1];
    auto found = macros_.find(name);
    if (found == macros_.end()) {
      reporter_.Report(Diag::UnknownMacro, at.location, {name});
      return;
    }
    const Macro &macro = found->second;
    if (args.size() != macro.params.size()) {
      reporter_.Report(Diag::MacroArity, at.location,
                       {name, std::to_string(macro.params.size()), std::to_string(args.size())});
      return;
    }
    // Finds direct and indirect recursion, since a macro stays listed while its body is expanded.
    // The depth test can stand inside the loop because it matters only when the list is not empty.
    for (const std::string &active : active_) {
      if (active == name || active_.size() >= kMaxDepth) {
        reporter_.Report(Diag::MacroRecursion, at.location, {name});
        return;
      }
    }
    // Starts empty rather than from the caller's names, so a body sees its own parameters and loop
    // variables only.
    Bindings inner;
    for (size_t i = 0; i < args.size(); ++i) {
      if (args[i].empty()) {
        reporter_.Report(Diag::BadMacroArgument, at.location, {std::to_string(i + 1), name});
        return;
      }
      // Arguments are already worked out: for P given as 2 + 3 in M(2 + 3, X), P * 2 in the body
      // is 10 and not 8.
      inner[macro.params[i]] = args[i];
    }
    active_.push_back(name);
    // The empty binding is what marks this step as a macro call in the notes.
    Block(macro.body, 0, macro.body.size(), inner, MakeNote(statement[0].location, "", note), false, out);
    active_.pop_back();
  }

  // expand Name ( [A {, A}] ) ;
  bool CallHeader(const TokenList &s, std::string &name, std::vector<TokenList> &args) {
    size_t pos = 1;
    auto fail = [&](const char *what) {
      const Token &found = s[pos < s.size() ? pos : s.size() - 1];
      reporter_.Report(Diag::Expected, found.location, {what, Describe(found)});
      return false;
    };
    if (pos >= s.size() || s[pos].kind != TokenKind::Identifier) return fail("the macro's name");
    name = s[pos++].spelling;
    if (pos >= s.size() || s[pos].kind != TokenKind::LeftParen) return fail("'('");
    ++pos;
    int depth = 0;
    TokenList current;
    for (; pos < s.size(); ++pos) {
      TokenKind kind = s[pos].kind;
      if (depth == 0 && (kind == TokenKind::Comma || kind == TokenKind::RightParen)) {
        // M() gives no arguments, but M(A,) gives two, the second empty, which Call then reports
        // if M takes two.
        if (!(current.empty() && args.empty() && kind == TokenKind::RightParen)) args.push_back(current);
        current.clear();
        if (kind == TokenKind::RightParen) break;
        continue;
      }
      if (kind == TokenKind::Semicolon) break;
      // Commas inside inner parentheses do not separate arguments: M((A, B), C) has two.
      if (kind == TokenKind::LeftParen) ++depth;
      if (kind == TokenKind::RightParen) --depth;
      current.push_back(s[pos]);
    }
    if (pos >= s.size() || s[pos].kind != TokenKind::RightParen) return fail("')'");
    ++pos;
    if (pos >= s.size() || s[pos].kind != TokenKind::Semicolon) return fail("';'");
    return true;
  }

  Reporter &reporter_;
  // Filled as Block meets the definitions, so a macro must be defined above its first use.
  std::map<std::string, Macro> macros_;
  // The macros being expanded now, outermost first. Call pushes before the body and pops after it.
  std::vector<std::string> active_;
};

}  // namespace

std::vector<Token> ExpandTokens(const std::vector<Token> &tokens, Reporter &reporter) {
  // Each call has its own expander, so macros do not carry over from one token list to another. A
  // list comes back even after errors; only the reporter tells whether there were some.
  return Expander(reporter).Run(tokens);
}

}  // namespace setupcc
