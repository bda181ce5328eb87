// A decoded form set written out as one line per item, in package order,
// so that tests can hold a generated form set against tables written from
// its description. Each line names the item, its id, its texts (looked up
// in the en-US package), its storage and flags, and ends with the
// conditions that guard it, outer first:
//
//   oneof 0x0011 "BIOS Rollback Policy" BiosRollback[0] {0 "Unrestricted ..." default, 1 "..."} | gray SetupMiscMemFlags[0] == 0
//   text "Processor 1" = 837 | hide KqCpuFlags[0] == 0
//   ref 0x0001 "System Information" -> 0x0002
//
// A test of a question id names the question by the storage that it is
// bound to (a mirror or a visible question), so a condition reads the way
// the description writes it.
#pragma once

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "content/SetupContent.h"
#include "content/compiler/FormDecoder.h"
#include "content/compiler/PackageBlock.h"
#include "content/compiler/StringDecoder.h"
#include "emulator/support/Ucs2.h"
#include "emulator/support/Hex.h"

namespace content_test {

namespace model = setupcc::model;

constexpr uint16_t kEmptyString = 624;

// A block comes as a bare pointer and its length is found from the block itself, so the pointer
// must be to the start of a complete block.
inline setupcc::ByteView BlockBytes(const UINT8 *block) { return setupcc::ByteView(block, PackageBlockLength(block)); }

// The first package of a block (the form package of a form-set block).
inline setupcc::ByteView FirstPackage(const UINT8 *block) {
  setupcc::SplitResult split = setupcc::SplitPackageBlock(BlockBytes(block));
  // A block that can't be split gives an empty view instead of a failure here.
  if (!split.error.empty() || split.packages.empty()) return {};
  return split.packages[0].bytes;
}

// The en-US strings of the generated string block.
inline const std::map<uint16_t, std::u16string> &EnglishTexts() {
  // The function-local static decodes the string block once, on first use, and the returned
  // reference stays valid from then on. If decoding fails the map is empty, and texts then appear
  // in listings as "<string N>".
  static const std::map<uint16_t, std::u16string> texts = [] {
    setupcc::StringDecodeResult decoded = setupcc::DecodeStringPackage(FirstPackage(SetupStringBlock));
    return decoded.decoded ? decoded.decoded->package.strings : std::map<uint16_t, std::u16string>{};
  }();
  return texts;
}

inline std::optional<model::FormSet> DecodedFormSet(const UINT8 *block) {
  return setupcc::DecodeFormPackage(FirstPackage(block)).formSet;
}

inline std::string Hex4(uint64_t value) { return emu::HexNumber(value, 4); }

struct ListedForm {
  uint16_t formId = 0;
  std::string title;
  std::vector<std::string> lines;
};

// Works in two passes over the form set: Collect learns the store names and which storage each
// question is bound to, then ListTop writes the lines. Shown can be called afterwards with
// different values, because it evaluates the conditions anew and changes no member.
class FormLister {
 public:
  explicit FormLister(const model::FormSet &formSet) : formSet_(formSet) {
    // This pass must be complete before the listing starts. A condition may test a question that
    // stands after it, and with one combined pass such a test would be written as a bare question
    // id and not as storage.
    for (const model::Statement &statement : formSet.body) Collect(statement);
    for (const model::Statement &statement : formSet.body) ListTop(statement, {});
  }

  // The items of a form that the browser shows when the stores hold the
  // given values (every other byte 0), each as Item() writes it, with
  // "grayed " before those that a gray-out condition covers.
  using Values = std::map<std::string, uint64_t>;
  // The keys must be spelled exactly as Storage() writes them, for example "S[2]" for a byte and
  // "S[2..3]" for a word. A key in another spelling matches no test, and the storage it was meant
  // for then counts as 0.
  std::vector<std::string> Shown(uint16_t formId, const Values &values) const {
    std::vector<std::string> shown;
    for (const model::Statement &statement : formSet_.body) {
      const auto *form = std::get_if<model::Form>(&statement.node);
      if (form == nullptr || form->formId != formId) continue;
      for (const model::Statement &inner : form->body) Show(inner, values, false, shown);
    }
    return shown;
  }

  const std::vector<ListedForm> &forms() const { return forms_; }

  // The pointer is into forms_, which is filled by the constructor alone, so it stays good while
  // the lister exists. An unknown id gives nullptr, which callers must check for.
  const ListedForm *Find(uint16_t formId) const {
    for (const ListedForm &form : forms_) {
      if (form.formId == formId) return &form;
    }
    return nullptr;
  }

 private:
  struct Binding {
    uint16_t store = 0;
    uint16_t offset = 0;
    size_t width = 1;
  };

  static std::string Quoted(uint16_t id) {
    const auto &texts = EnglishTexts();
    auto found = texts.find(id);
    if (found == texts.end()) return "<string " + std::to_string(id) + ">";
    return "\"" + emu::Utf8FromUcs2(found->second) + "\"";
  }

  // Store S at offset 2 gives "S[2]" with width 1 and "S[2..3]" with width 2. Holds() uses this
  // text as the key into Values, so a change of format affects the evaluation of conditions as
  // well as the listing.
  std::string Storage(uint16_t store, uint16_t offset, size_t width) const {
    auto name = stores_.find(store);
    std::string text = (name == stores_.end() ? "<store " + std::to_string(store) + ">" : name->second) + "[" +
                       std::to_string(offset);
    if (width > 1) text += ".." + std::to_string(offset + width - 1);
    return text + "]";
  }

  std::string Storage(const model::QuestionHeader &q, size_t width) const {
    return Storage(q.varStoreId, q.varOffset, width);
  }

  void Bind(const model::QuestionHeader &q, size_t width) {
    // Store id 0 stands for a question without storage, which gets no binding. emplace keeps the
    // first binding if a question id turns up again.
    if (q.varStoreId != 0) bindings_.emplace(q.questionId, Binding{q.varStoreId, q.varOffset, width});
  }

  // First pass: store names and the storage of every question.
  void Collect(const model::Statement &statement) {
    std::visit(
        [this](const auto &node) {
          using T = std::decay_t<decltype(node)>;
          if constexpr (std::is_same_v<T, model::VarStore>) {
            stores_[node.id] = node.name;
          } else if constexpr (std::is_same_v<T, model::OneOf>) {
            // The low two bits of the flags are a size code, and the width is 1 shifted left by
            // it: codes 0 to 3 give 1, 2, 4 and 8 bytes. Flags 0x11 have code 1, so the question
            // covers 2 bytes.
            Bind(node.range.question, size_t{1} << (node.range.flags & 3));
          } else if constexpr (std::is_same_v<T, model::Numeric>) {
            Bind(node.range.question, size_t{1} << (node.range.flags & 3));
          } else if constexpr (std::is_same_v<T, model::CheckBox>) {
            Bind(node.question, 1);
          } else if constexpr (std::is_same_v<T, model::Form> || std::is_same_v<T, model::Condition>) {
            // The descent into conditions matters because mirrors stand inside a disableif, and
            // tests are often bound to them.
            for (const model::Statement &inner : node.body) Collect(inner);
          }
        },
        statement.node);
  }

  // inAnd is true for an operand of an "and", where an "or" needs parentheses to keep its
  // grouping: (a or b) and c. The operands of an "or" are written without it, so a or b and c
  // stays bare, and a chain of "or" reads as a flat list.
  std::string Expression(const model::Expr &expr, bool inAnd = false) const {
    switch (expr.kind) {
      case model::Expr::Kind::EqIdVal: {
        auto bound = bindings_.find(expr.questionId);
        std::string left = bound == bindings_.end()
                               ? "question " + Hex4(expr.questionId)
                               : Storage(bound->second.store, bound->second.offset, bound->second.width);
        return left + " == " + std::to_string(expr.value);
      }
      case model::Expr::Kind::True: return "true";
      case model::Expr::Kind::False: return "false";
      case model::Expr::Kind::Not: return "not " + Expression(expr.operands.at(0), true);
      case model::Expr::Kind::And: return Expression(expr.operands.at(0), true) + " and " + Expression(expr.operands.at(1), true);
      case model::Expr::Kind::Or: {
        std::string text = Expression(expr.operands.at(0)) + " or " + Expression(expr.operands.at(1));
        return inAnd ? "(" + text + ")" : text;
      }
    }
    return "?";
  }

  static std::string QuestionFlags(uint8_t flags) {
    std::string text;
    if (flags & 0x04) text += " interactive";
    if (flags & 0x10) text += " reset-required";
    // Bits without a name here must not vanish from the listing, so the whole byte is added as
    // well: 0x0C gives " interactive flags 0x000C".
    if (flags & ~0x14) text += " flags " + Hex4(flags);
    return text;
  }

  std::string Options(const model::OneOf &oneOf) const {
    std::string text = " {";
    for (size_t i = 0; i < oneOf.options.size(); ++i) {
      const model::Option &option = oneOf.options[i];
      if (i > 0) text += ", ";
      text += std::to_string(option.value.number) + " " + Quoted(option.text);
      // "default" is written for exactly 0x10. Any other nonzero value, even one that includes
      // that bit, is written as a number.
      if (option.flags == 0x10) text += " default";
      if (option.flags != 0x10 && option.flags != 0) text += " flags " + Hex4(option.flags);
    }
    return text + "}";
  }

  static std::string Defaults(const std::vector<model::Default> &defaults) {
    std::string text;
    for (const model::Default &value : defaults) {
      uint64_t n = value.value.number;
      // A date is unpacked from one number with the year above bit 16, the month in bits 8 to 15
      // and the day in the low byte. Parts are not padded, so 2015/01/01 is listed as "2015/1/1";
      // a time of 12:30:00 in the same layout becomes "12:30:0".
      if (value.value.type == 0x06) {
        text += " default " + std::to_string(n >> 16) + "/" + std::to_string((n >> 8) & 0xFF) + "/" +
                std::to_string(n & 0xFF);
      } else if (value.value.type == 0x05) {
        text += " default " + std::to_string(n >> 16) + ":" + std::to_string((n >> 8) & 0xFF) + ":" +
                std::to_string(n & 0xFF);
      } else {
        text += " default " + std::to_string(n);
      }
      if (value.defaultId != 0) text += " in store " + std::to_string(value.defaultId);
    }
    return text;
  }

  std::string Item(const model::Statement &statement) const {
    return std::visit(
        [this](const auto &node) -> std::string {
          using T = std::decay_t<decltype(node)>;
          if constexpr (std::is_same_v<T, model::Subtitle>) {
            return "subtitle " + Quoted(node.prompt);
          } else if constexpr (std::is_same_v<T, model::Text>) {
            // The value is written as a string id and not looked up, so a table can tell which
            // string is used whatever its text; 0 means that there is none.
            return "text " + Quoted(node.prompt) + (node.text != 0 ? " = " + std::to_string(node.text) : "");
          } else if constexpr (std::is_same_v<T, model::Ref>) {
            return "ref " + Hex4(node.question.questionId) + " " + Quoted(node.question.prompt) + " -> " +
                   Hex4(node.formId) + QuestionFlags(node.question.flags);
          } else if constexpr (std::is_same_v<T, model::Action>) {
            return "action " + Hex4(node.question.questionId) + " " + Quoted(node.question.prompt) +
                   QuestionFlags(node.question.flags);
          } else if constexpr (std::is_same_v<T, model::OneOf>) {
            return "oneof " + Hex4(node.range.question.questionId) + " " + Quoted(node.range.question.prompt) + " " +
                   Storage(node.range.question, 1) + Options(node) + QuestionFlags(node.range.question.flags);
          } else if constexpr (std::is_same_v<T, model::CheckBox>) {
            return "checkbox " + Hex4(node.question.questionId) + " " + Quoted(node.question.prompt) + " " +
                   Storage(node.question, 1) + ((node.flags & 1) ? " default-on" : "") +
                   QuestionFlags(node.question.flags);
          } else if constexpr (std::is_same_v<T, model::Numeric>) {
            size_t width = size_t{1} << (node.range.flags & 3);
            // A numeric without a prompt is listed as a mirror. Its range and defaults are left
            // out, since it just gives conditions a question to test.
            if (node.range.question.prompt == 0) {
              return "mirror " + Hex4(node.range.question.questionId) + " " + Storage(node.range.question, width);
            }
            return "numeric " + Hex4(node.range.question.questionId) + " " + Quoted(node.range.question.prompt) + " " +
                   Storage(node.range.question, width) + " " + std::to_string(node.range.minimum) + ".." +
                   std::to_string(node.range.maximum) + " step " + std::to_string(node.range.step) +
                   Defaults(node.defaults) + QuestionFlags(node.range.question.flags);
          } else if constexpr (std::is_same_v<T, model::DateTime>) {
            return std::string(node.isTime ? "time " : "date ") + Hex4(node.question.questionId) + " " +
                   Quoted(node.question.prompt) + " flags " + Hex4(node.flags) + Defaults(node.defaults) +
                   QuestionFlags(node.question.flags);
          } else if constexpr (std::is_same_v<T, model::Label>) {
            return "label " + Hex4(node.number);
          } else {
            // Other kinds of node still produce a line, so an unexpected item shows up in a
            // comparison and is not silently dropped.
            return "<opcode>";
          }
        },
        statement.node);
  }

  void ListTop(const model::Statement &statement, const std::vector<std::string> &guards) {
    if (const auto *form = std::get_if<model::Form>(&statement.node)) {
      forms_.push_back(ListedForm{form->formId, Quoted(form->title), {}});
      // A form inside conditions hands their guards down to each of its items. The reference to
      // the last form's lines stays valid during the loop because List adds to that vector but not
      // to forms_.
      for (const model::Statement &inner : form->body) List(inner, guards, forms_.back().lines);
    } else if (const auto *condition = std::get_if<model::Condition>(&statement.node)) {
      std::vector<std::string> inner = guards;
      inner.push_back(Guard(*condition));
      for (const model::Statement &each : condition->body) ListTop(each, inner);
    }
  }

  std::string Guard(const model::Condition &condition) const {
    const char *word = condition.kind == model::Condition::Kind::SuppressIf  ? "hide "
                       : condition.kind == model::Condition::Kind::GrayOutIf ? "gray "
                                                                             : "disable ";
    return word + Expression(condition.expr);
  }

  void List(const model::Statement &statement, const std::vector<std::string> &guards,
            std::vector<std::string> &lines) const {
    if (const auto *condition = std::get_if<model::Condition>(&statement.node)) {
      // Each level extends its own copy, so a guard ends with its condition and does not reach the
      // statements that follow it.
      std::vector<std::string> inner = guards;
      inner.push_back(Guard(*condition));
      for (const model::Statement &each : condition->body) List(each, inner, lines);
      return;
    }
    std::string line = Item(statement);
    for (const std::string &guard : guards) line += " | " + guard;
    lines.push_back(line);
  }

  bool Holds(const model::Expr &expr, const Values &values) const {
    switch (expr.kind) {
      case model::Expr::Kind::EqIdVal: {
        auto bound = bindings_.find(expr.questionId);
        // A test of a question without known storage counts as false, so a "not" around it holds.
        if (bound == bindings_.end()) return false;
        auto value = values.find(Storage(bound->second.store, bound->second.offset, bound->second.width));
        return (value == values.end() ? 0 : value->second) == expr.value;
      }
      case model::Expr::Kind::True: return true;
      case model::Expr::Kind::False: return false;
      case model::Expr::Kind::Not: return !Holds(expr.operands.at(0), values);
      case model::Expr::Kind::And: return Holds(expr.operands.at(0), values) && Holds(expr.operands.at(1), values);
      case model::Expr::Kind::Or: return Holds(expr.operands.at(0), values) || Holds(expr.operands.at(1), values);
    }
    return false;
  }

  void Show(const model::Statement &statement, const Values &values, bool grayed,
            std::vector<std::string> &shown) const {
    if (const auto *condition = std::get_if<model::Condition>(&statement.node)) {
      bool holds = Holds(condition->expr, values);
      // Suppress and disable conditions that hold remove their whole content, which is how mirrors
      // under disableif TRUE stay out of the result. A gray-out condition just marks its content.
      if (holds && condition->kind != model::Condition::Kind::GrayOutIf) return;
      // Graying is inherited: once an outer condition grays its content, an inner gray-out that
      // does not hold cannot undo it.
      bool inner = grayed || (holds && condition->kind == model::Condition::Kind::GrayOutIf);
      for (const model::Statement &each : condition->body) Show(each, values, inner, shown);
      return;
    }
    shown.push_back((grayed ? "grayed " : "") + Item(statement));
  }

  // The lister keeps its own copy because Shown walks the form set again after construction, when
  // the caller's object may be gone.
  model::FormSet formSet_;
  std::map<uint16_t, std::string> stores_;
  std::map<uint16_t, Binding> bindings_;
  std::vector<ListedForm> forms_;
};

// "X == a or X == a+1 or ... or X == b", the way a test of a range reads.
inline std::string In(const std::string &storage, unsigned first, unsigned last) {
  // In("S[0]", 0, 2) gives "S[0] == 0 or S[0] == 1 or S[0] == 2", the text that Expression writes
  // for such a chain, so a table can append it to "hide " or "gray ". Inside an "and" the caller
  // has to add the parentheses. If first is greater than last the result is empty.
  std::string text;
  for (unsigned value = first; value <= last; ++value) {
    if (!text.empty()) text += " or ";
    text += storage + " == " + std::to_string(value);
  }
  return text;
}

}  // namespace content_test
