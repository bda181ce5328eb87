/*
 * Turns a language's source file into a list of definitions in rising id order. The whole file is
 * split into tokens first, then taken three at a time as id, name and text. A line with a fault is
 * reported and left out, and reading goes on, so one run can report many faults. ParseStringSource
 * makes the last check, on string 1, once all lines are read.
 */
#include "content/compiler/StringParser.h"

#include <unordered_map>

#include "content/compiler/Lexer.h"
#include "emulator/support/Hex.h"
#include "emulator/support/Ucs2.h"

namespace setupcc {

namespace {

// The folder is cut off before the dot is looked for, so a dot in a folder's name does no harm:
// "a.b/en-US.txt" gives "en-US".
std::string LanguageOf(const std::string &path) {
  size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// The byte column of a token within its line, for diagnostics on the text.
SourceLocation Shifted(SourceLocation location, size_t bytes) {
  location.column += static_cast<uint32_t>(bytes);
  return location;
}

class StringLineReader {
 public:
  StringLineReader(const SourceFile &file, Reporter &reporter, StringSource &out)
      : reporter_(reporter), out_(out), tokens_(Lexer(file, reporter).Run()) {}

  void Run() {
    while (tokens_[pos_].kind != TokenKind::EndOfFile) ReadLine();
  }

 private:
  // The tokens of one definition must stand on one line.
  void ReadLine() {
    const Token &id = tokens_[pos_];
    uint32_t line = id.location.line;
    if (!(id.kind == TokenKind::Number && Next(1).kind == TokenKind::Identifier &&
          Next(2).kind == TokenKind::String && Next(1).location.line == line && Next(2).location.line == line)) {
      // The rest of the line is passed over, so that it gives one report and not one for each
      // token.
      reporter_.Report(Diag::MalformedStringLine, id.location);
      while (tokens_[pos_].kind != TokenKind::EndOfFile && tokens_[pos_].location.line == line) ++pos_;
      return;
    }
    Define(id, Next(1), Next(2));
    pos_ += 3;
  }

  // Past the end it gives the last token, so a definition cut off by the end of the file fails the
  // test of kinds in ReadLine.
  const Token &Next(size_t ahead) const {
    size_t at = pos_ + ahead;
    return at < tokens_.size() ? tokens_[at] : tokens_.back();
  }

  void Define(const Token &id, const Token &name, const Token &text) {
    if (id.number < 1 || id.number > 0xFFFF) {
      reporter_.Report(Diag::StringIdRange, id.location, {id.spelling});
      return;
    }
    // The id is compared with the last one accepted, so a refused line does not count: after 1 and
    // 3, a 2 is reported and a 4 is still taken.
    if (!out_.strings.empty() && id.number <= out_.strings.back().id) {
      reporter_.Report(Diag::StringIdOrder, id.location, {id.spelling, std::to_string(out_.strings.back().id)});
      return;
    }
    // The name is taken before the text is checked, so a second use is reported even if the first
    // line's text is refused.
    auto [first, inserted] = names_.emplace(name.spelling, name.location);
    if (!inserted) {
      reporter_.Report(Diag::StringNameTwice, name.location, {name.spelling})
          .AddNote(Diag::FirstDeclaredHere, first->second, {name.spelling});
      return;
    }
    emu::Ucs2FromUtf8Result converted = emu::Ucs2FromUtf8(text.text);
    if (converted.Fault == emu::Utf8Fault::Malformed) {
      reporter_.Report(Diag::BadUtf8, text.location);
      return;
    }
    if (converted.Fault == emu::Utf8Fault::OutsideUcs2) {
      // The 1 steps over the opening quote, where the text's location points.
      reporter_.Report(Diag::OutsideUcs2, Shifted(text.location, 1 + converted.FaultOffset),
                       {emu::HexDigits(converted.CodePoint, 4)});
      return;
    }
    out_.strings.push_back(StringDefinition{static_cast<uint16_t>(id.number), name.spelling,
                                            std::move(converted.Text), id.location, text.location});
  }

  Reporter &reporter_;
  StringSource &out_;
  std::vector<Token> tokens_;
  size_t pos_ = 0;
  std::unordered_map<std::string, SourceLocation> names_;
};

}  // namespace

StringPackage ToPackage(const StringSource &source) {
  StringPackage package;
  package.language = source.language;
  for (const StringDefinition &definition : source.strings) {
    package.strings[definition.id] = definition.text;
  }
  return package;
}

StringSource ParseStringSource(const SourceFile &file, Reporter &reporter) {
  StringSource source;
  source.language = LanguageOf(file.path);
  source.location = SourceLocation{&file, 0, 0};
  StringLineReader(file, reporter, source).Run();
  // The ids rise, so string 1 can only be the first. It also counts as absent when its own line
  // was refused.
  if (source.strings.empty() || source.strings.front().id != 1) {
    reporter.Report(Diag::NoLanguageName, source.location, {source.language});
  }
  return source;
}

}  // namespace setupcc
