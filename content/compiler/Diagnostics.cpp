/*
 * Builds the diagnostic table from the macro list in the header and turns a number, a place and
 * arguments into a finished message. Report has Make look up the row and fill in its text, then
 * walks the location's expansion chain and adds one note per step. Format prints an error followed
 * by its notes and asks the table again for the kind. The table is checked while compiling, so a
 * row that breaks its rules stops the build.
 */
#include "content/compiler/Diagnostics.h"

#include <cassert>
#include <cstdio>

#include "emulator/support/Hex.h"

namespace setupcc {

namespace {

constexpr DiagnosticRow kDiagnostics[] = {
#define SETUPCC_DIAG_ROW(name, number, kind, arguments, text) {Diag::name, #name, DiagKind::kind, arguments, text},
    SETUPCC_DIAGNOSTICS(SETUPCC_DIAG_ROW)
#undef SETUPCC_DIAG_ROW
};

// The number of arguments a text takes: one more than its highest %n.
constexpr unsigned PlaceholderCount(const char *text) {
  unsigned count = 0;
  for (const char *p = text; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] >= '0' && p[1] <= '9') {
      unsigned index = static_cast<unsigned>(p[1] - '0');
      // A placeholder may appear more than once: the text of VarStoreNotUsed holds %0 twice and
      // still counts as 1.
      count = index + 1 > count ? index + 1 : count;
      ++p;
    }
  }
  return count;
}

constexpr bool TableIsSound() {
  for (size_t i = 0; i < std::size(kDiagnostics); ++i) {
    const DiagnosticRow &row = kDiagnostics[i];
    if (PlaceholderCount(row.text) != row.arguments) return false;
    if (i > 0 && kDiagnostics[i - 1].id >= row.id) return false;  // increasing, so no number twice
    bool noteNumber = static_cast<unsigned>(row.id) / 100 == 7;
    if (noteNumber != (row.kind == DiagKind::Note)) return false;
  }
  return true;
}
static_assert(TableIsSound(), "every text takes its row's argument count; numbers increase; notes are 7xx");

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

Diagnostic Make(Diag id, const SourceLocation &location, std::initializer_list<std::string> args) {
  const DiagnosticRow *row = FindDiagnostic(id);
  assert(row != nullptr && row->arguments == args.size());
  SourceLocation plain = location;
  // Report turns the chain into notes, so the stored place drops it.
  plain.expansion = nullptr;
  return Diagnostic{id, plain, row != nullptr ? Substitute(row->text, args) : std::string(), {}};
}

}  // namespace

std::span<const DiagnosticRow> DiagnosticTable() { return kDiagnostics; }

const DiagnosticRow *FindDiagnostic(Diag id) {
  for (const DiagnosticRow &row : kDiagnostics) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

DiagKind Diagnostic::kind() const {
  const DiagnosticRow *row = FindDiagnostic(id);
  return row != nullptr ? row->kind : DiagKind::Error;
}

std::string Diagnostic::Format() const {
  const bool note = kind() == DiagKind::Note;
  // A letter, at most five digits of a 16-bit number and the closing null take 7 bytes.
  char number[8];
  std::snprintf(number, sizeof number, "%c%04u", note ? 'N' : 'E', static_cast<unsigned>(id));
  std::string text = location.Format() + (note ? ": note " : ": error ") + number + ": " + message;
  for (const Diagnostic &each : notes) {
    text += '\n';
    text += each.Format();
  }
  return text;
}

Diagnostic &Diagnostic::AddNote(Diag note, const SourceLocation &at, std::initializer_list<std::string> args) {
  notes.push_back(Make(note, at, args));
  return *this;
}

Diagnostic &Reporter::Report(Diag id, const SourceLocation &location, std::initializer_list<std::string> args) {
  Diagnostic &diagnostic = diagnostics_.emplace_back(Make(id, location, args));
  // The chain runs from the innermost step outwards, and the notes keep that order. An empty
  // binding marks a macro call; a filled one, such as "k = 3", marks a loop pass.
  for (const Expansion *step = location.expansion.get(); step != nullptr; step = step->outer.get()) {
    if (step->binding.empty()) {
      diagnostic.AddNote(Diag::ExpandedHere, step->at);
    } else {
      diagnostic.AddNote(Diag::LoopPassHere, step->at, {step->binding});
    }
  }
  return diagnostic;
}

std::string Hex16(uint64_t value) { return emu::HexNumber(value, 4); }

}  // namespace setupcc
