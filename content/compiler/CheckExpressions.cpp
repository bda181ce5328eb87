// Checking and lowering of conditions. A test names the question it reads
// either by the storage the question is bound to (the first question of
// the form set on exactly those bytes) or by its id.
#include "content/compiler/FormSetChecker.h"

namespace setupcc {

namespace {

// Lowers a parsed condition to the model form, turning each test on storage into a test on a
// question id. LowerExpr copies the operator tree recursively and passes the tests to LowerTest,
// which looks the question up in questions_ or bindings_, so the questions must have been recorded
// there before a condition is lowered. A failed lookup is reported and a test is still returned,
// so that the rest of the condition gets checked.
std::string StorageText(const syntax::StorageRef &ref) {
  std::string text = ref.store.text + "[" + std::to_string(ref.first);
  if (ref.last != ref.first) text += ".." + std::to_string(ref.last);
  return text + "]";
}

model::Expr::Kind KindOf(syntax::Expr::Kind kind) {
  switch (kind) {
    case syntax::Expr::Kind::EqIdVal: return model::Expr::Kind::EqIdVal;
    case syntax::Expr::Kind::And: return model::Expr::Kind::And;
    case syntax::Expr::Kind::Or: return model::Expr::Kind::Or;
    case syntax::Expr::Kind::Not: return model::Expr::Kind::Not;
    case syntax::Expr::Kind::True: return model::Expr::Kind::True;
    case syntax::Expr::Kind::False: return model::Expr::Kind::False;
  }
  return model::Expr::Kind::True;
}

}  // namespace

model::Expr FormSetChecker::LowerExpr(const syntax::Expr &expr) {
  if (expr.kind == syntax::Expr::Kind::EqIdVal) return LowerTest(expr);
  model::Expr result;
  result.kind = KindOf(expr.kind);
  for (const syntax::Expr &operand : expr.operands) result.operands.push_back(LowerExpr(operand));
  return result;
}

model::Expr FormSetChecker::LowerTest(const syntax::Expr &expr) {
  model::Expr result;
  result.kind = model::Expr::Kind::EqIdVal;
  // A test holds a 16-bit value, whatever the width of the question.
  if (expr.value > 0xFFFF) {
    reporter_.Report(Diag::ValueTooWide, expr.location, {std::to_string(expr.value), "2"});
  }
  result.value = static_cast<uint16_t>(expr.value);
  if (expr.byQuestionId) {
    if (questions_.count(expr.questionId) == 0) {
      reporter_.Report(Diag::UnknownQuestion, expr.location, {Hex16(expr.questionId)});
    }
    result.questionId = static_cast<uint16_t>(expr.questionId);
    return result;
  }
  std::optional<BoundStorage> bound = Storage(expr.storage, true);
  if (!bound) return result;
  auto found = bindings_.find(bound->Key());
  if (found == bindings_.end()) {
    reporter_.Report(Diag::NoQuestionForTest, expr.storage.store.location, {StorageText(expr.storage)});
    return result;
  }
  // Shifting a 64-bit value by 64 is undefined, so width 8 is handled apart; width 1 gives (1 <<
  // 8) - 1 = 255.
  uint64_t largest = bound->width >= 8 ? UINT64_MAX : (uint64_t{1} << (8 * bound->width)) - 1;
  // expr.value is the number as written, not the one cut to 16 bits above.
  if (expr.value > largest) {
    reporter_.Report(Diag::TestValueTooWide, expr.location,
                     {StorageText(expr.storage), std::to_string(expr.value), std::to_string(bound->width)});
  }
  result.questionId = found->second;
  return result;
}

}  // namespace setupcc
