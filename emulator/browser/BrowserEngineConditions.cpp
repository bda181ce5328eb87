// The browser engine's conditions: suppress-if, gray-out-if and disable-if
// over EQ_ID_VAL, AND, OR, NOT, TRUE and FALSE.
#include <algorithm>

#include "emulator/browser/BrowserEngine.h"

namespace emu {

// Evaluates the expression tree recursively against the current edit copies, so an unsaved change
// affects conditions at once. A missing operand counts as FALSE, which makes a NOT without an
// operand TRUE.
bool BrowserEngine::Holds(const ifr::Expr &Test) const {
  auto Operand = [&](std::size_t Index) { return Index < Test.Operands.size() && Holds(Test.Operands[Index]); };
  switch (Test.Op) {
    // Comparing optionals keeps a missing value apart from zero: a question without a value does
    // not match 0.
    case ifr::Expr::Kind::EqIdVal: return Value(Test.QuestionId) == std::optional<UINT64>(Test.Value);
    case ifr::Expr::Kind::And: return Operand(0) && Operand(1);
    case ifr::Expr::Kind::Or: return Operand(0) || Operand(1);
    case ifr::Expr::Kind::Not: return !Operand(0);
    case ifr::Expr::Kind::True: return true;
    case ifr::Expr::Kind::False: break;
  }
  return false;
}

bool BrowserEngine::Hidden(const std::vector<ifr::Condition> &Conditions) const {
  return std::any_of(Conditions.begin(), Conditions.end(), [&](const ifr::Condition &Entry) {
    // Every kind other than gray-out-if hides, so a kind added to the enumeration would hide too
    // unless it is excluded here.
    return Entry.Type != ifr::Condition::Kind::GrayOutIf && Holds(Entry.Test);
  });
}

bool BrowserEngine::Grayed(const std::vector<ifr::Condition> &Conditions) const {
  return std::any_of(Conditions.begin(), Conditions.end(), [&](const ifr::Condition &Entry) {
    return Entry.Type == ifr::Condition::Kind::GrayOutIf && Holds(Entry.Test);
  });
}

// The shared gate of SetValue and Select; a read-only question can be visible and not grayed, yet
// still be refused.
bool BrowserEngine::Selectable(const ifr::Question &Entry) const {
  return !Hidden(Entry.Conditions) && !Grayed(Entry.Conditions) && (Entry.Flags & EFI_IFR_FLAG_READ_ONLY) == 0;
}

}  // namespace emu
