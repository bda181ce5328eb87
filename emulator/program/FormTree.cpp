/*
 * Writes a decoded form set as indented text. TreeWriter walks the statements twice: the first
 * walk records the names of the variable stores and the bytes that questions are bound to, the
 * second writes the lines. Both dispatch on the type of the statement's node and recurse into the
 * bodies of scopes. The tables at the top turn flag bits and field values into words; bits or
 * values that a table lacks are printed in hex, so they stay visible in the output.
 */
#include "emulator/program/FormTree.h"

#include <cstdio>
#include <type_traits>
#include <variant>
#include <vector>

#include "emulator/support/Ucs2.h"
#include "platform/HiiPackage.h"
#include "emulator/support/Hex.h"

namespace setupsim {
namespace {

namespace model = setupcc::model;

// One bit of a flag byte and its word, for Flags, where several entries can match the same value.
// Bits that together form one number belong in a FieldName table instead.
struct FlagName {
  uint8_t Bit;
  const char *Name;
};

constexpr FlagName kQuestionFlags[] = {
    {EFI_IFR_FLAG_READ_ONLY, "read-only"},
    {EFI_IFR_FLAG_CALLBACK, "callback"},
    {EFI_IFR_FLAG_RESET_REQUIRED, "reset-required"},
    {EFI_IFR_FLAG_RECONNECT_REQUIRED, "reconnect-required"},
    {EFI_IFR_FLAG_OPTIONS_ONLY, "options-only"},
};
constexpr FlagName kOptionFlags[] = {
    {EFI_IFR_OPTION_DEFAULT, "default"},
    {EFI_IFR_OPTION_DEFAULT_MFG, "mfg-default"},
};
constexpr FlagName kCheckBoxFlags[] = {
    {EFI_IFR_CHECKBOX_DEFAULT, "default-on"},
    {EFI_IFR_CHECKBOX_DEFAULT_MFG, "mfg-default-on"},
};
constexpr FlagName kSubtitleFlags[] = {
    {EFI_IFR_FLAGS_HORIZONTAL, "horizontal"},
};
// Date and time share the bits: the fields left out, then the storage.
constexpr FlagName kDateFlags[] = {
    {EFI_QF_DATE_YEAR_SUPPRESS, "no-year"},
    {EFI_QF_DATE_MONTH_SUPPRESS, "no-month"},
    {EFI_QF_DATE_DAY_SUPPRESS, "no-day"},
};
constexpr FlagName kTimeFlags[] = {
    {QF_TIME_HOUR_SUPPRESS, "no-hour"},
    {QF_TIME_MINUTE_SUPPRESS, "no-minute"},
    {QF_TIME_SECOND_SUPPRESS, "no-second"},
};

// One whole value of a field and its word, matched by equality in Field. This lets zero have a
// name, as EFI_IFR_DISPLAY_INT_DEC does, which a bit test could not find.
struct FieldName {
  uint8_t Value;
  const char *Name;
};

// The values are compared unshifted, so the caller masks the flags with EFI_QF_DATE_STORAGE and
// passes the result as it is.
constexpr FieldName kDateTimeStorage[] = {
    {QF_DATE_STORAGE_NORMAL, "storage normal"},
    {QF_DATE_STORAGE_TIME, "storage clock"},
    {QF_DATE_STORAGE_WAKEUP, "storage wakeup"},
};
constexpr FieldName kNumericDisplay[] = {
    {EFI_IFR_DISPLAY_INT_DEC, "signed"},
    {EFI_IFR_DISPLAY_UINT_DEC, "unsigned"},
    {EFI_IFR_DISPLAY_UINT_HEX, "hex"},
};
constexpr FieldName kDefaultStores[] = {
    {EFI_HII_DEFAULT_CLASS_STANDARD, "standard"},
    {EFI_HII_DEFAULT_CLASS_MANUFACTURING, "manufacturing"},
};

struct ConditionWord {
  model::Condition::Kind Kind;
  const char *Word;
};

constexpr ConditionWord kConditionWords[] = {
    {model::Condition::Kind::SuppressIf, "suppressif"},
    {model::Condition::Kind::GrayOutIf, "grayoutif"},
    {model::Condition::Kind::DisableIf, "disableif"},
};

const char *ConditionWordOf(model::Condition::Kind Kind) {
  for (const ConditionWord &Entry : kConditionWords) {
    if (Entry.Kind == Kind) {
      return Entry.Word;
    }
  }
  // A kind without a table entry still gets a line with its expression and body.
  return "condition";
}

std::string Hex(uint64_t Value, int Digits) { return emu::HexNumber(Value, static_cast<unsigned>(Digits)); }

// Every word comes with a leading space, so the result can be appended to a line directly and is
// empty for 0. With kOptionFlags, 0x31 gives " default mfg-default flags 0x01".
template <size_t N>
std::string Flags(uint8_t Value, const FlagName (&Table)[N]) {
  std::string Text;
  for (const FlagName &Entry : Table) {
    if (Value & Entry.Bit) {
      Text += std::string(" ") + Entry.Name;
      // Named bits are cleared, so what is left after the loop is what the table does not know.
      Value = static_cast<uint8_t>(Value & ~Entry.Bit);
    }
  }
  return Value != 0 ? Text + " flags " + Hex(Value, 2) : Text;
}

// Value stays 64 bits wide in the comparison, so 0x0100 is not cut down to match an entry of 0. A
// value without an entry follows the word in Unknown: 0x30 with kNumericDisplay and "display"
// gives "display 0x0030".
template <size_t N>
std::string Field(uint64_t Value, const FieldName (&Table)[N], const char *Unknown) {
  for (const FieldName &Entry : Table) {
    if (Entry.Value == Value) {
      return Entry.Name;
    }
  }
  return Unknown + std::string(" ") + Hex(Value, 4);
}

std::string Quoted(const std::u16string &Text) { return emu::QuotedUtf8(Text); }

// A date as year/month/day, a time as hour:minute:second, a number in
// decimal.
std::string ValueText(const model::TypedValue &Value) {
  // Dates and times come packed in one number, the largest unit on top. 0x07E80509 is 2024, 5 and
  // 9 and prints as 2024/05/09; 0x0D071E is 13, 7 and 30 and prints as 13:07:30. The top part is
  // not masked because a year needs more than eight bits.
  const unsigned High = static_cast<unsigned>(Value.number >> 16);
  const unsigned Middle = static_cast<unsigned>((Value.number >> 8) & 0xFF);
  const unsigned Low = static_cast<unsigned>(Value.number & 0xFF);
  char Text[32];
  if (Value.type == EFI_IFR_TYPE_DATE) {
    std::snprintf(Text, sizeof(Text), "%u/%02u/%02u", High, Middle, Low);
  } else if (Value.type == EFI_IFR_TYPE_TIME) {
    std::snprintf(Text, sizeof(Text), "%02u:%02u:%02u", High, Middle, Low);
  } else {
    std::snprintf(Text, sizeof(Text), "%llu", static_cast<unsigned long long>(Value.number));
  }
  return Text;
}

// The bytes of a store that a question holds.
struct Binding {
  uint16_t Store = 0;
  uint16_t Offset = 0;
  unsigned Width = 0;
};

// The size bits are an exponent: 0, 1, 2 and 3 mean 1, 2, 4 and 8 bytes.
unsigned RangedWidth(const model::Ranged &Range) { return 1u << (Range.flags & EFI_IFR_NUMERIC_SIZE); }

// A date or time in normal storage takes its bytes in the store; one kept
// by the clock or the wakeup timer takes none.
unsigned DateTimeWidth(const model::DateTime &Node) {
  if ((Node.flags & EFI_QF_DATE_STORAGE) != QF_DATE_STORAGE_NORMAL) {
    return 0;
  }
  // Three bytes for hour, minute and second; four for a date, whose year takes two.
  return Node.isTime ? sizeof(EFI_HII_TIME) : sizeof(EFI_HII_DATE);
}

// Holds the state for printing one form set. The maps are not cleared between calls of Print, so a
// second set would find the first one's stores and questions; use a new writer for each set, as
// PrintFormTree does. Texts and Out are not copied and must outlive the writer.
class TreeWriter {
 public:
  TreeWriter(const StringTexts *Texts, std::ostream &Out) : Texts_(Texts), Out_(Out) {}

  void Print(const model::FormSet &Set) {
    // Collecting has to finish before the first line is written: a condition may test a question
    // that stands further down or in a later form, and its bytes must be known by then.
    for (const model::Statement &Each : Set.body) {
      Collect(Each);
    }
    std::string Line = "formset " + setupcc::FormatGuid(Set.guid) + " " + Str(Set.title);
    for (const setupcc::Guid &Class : Set.classGuids) {
      Line += " classguid " + setupcc::FormatGuid(Class);
    }
    Emit(0, Line);
    // Tested for presence, not for zero, so a class stated as 0 still gets its line.
    if (Set.classValue) {
      Emit(1, "class " + Hex(*Set.classValue, 4));
    }
    if (Set.subclassValue) {
      Emit(1, "subclass " + Hex(*Set.subclassValue, 4));
    }
    Body(Set.body, 1);
  }

 private:
  // ---- the first pass: store names and the bytes of every question

  void Collect(const model::Statement &Statement) {
    std::visit([this](const auto &Node) { CollectNode(Node); }, Statement.node);
  }

  // A node type without a branch here is passed over silently. A new question type with storage
  // needs a branch that calls Bind, or tests of it print the question id instead of bytes. A new
  // type with a body needs the recursion, or the questions inside it are missed.
  template <typename Node>
  void CollectNode(const Node &Each) {
    if constexpr (std::is_same_v<Node, model::VarStore>) {
      // Assignment lets the last declaration of a store id win, whereas Bind keeps the first
      // binding of a question id.
      StoreNames_[Each.id] = Each.name;
    } else if constexpr (std::is_same_v<Node, model::OneOf> || std::is_same_v<Node, model::Numeric>) {
      Bind(Each.range.question, RangedWidth(Each.range));
    } else if constexpr (std::is_same_v<Node, model::CheckBox>) {
      Bind(Each.question, 1);
    } else if constexpr (std::is_same_v<Node, model::DateTime>) {
      Bind(Each.question, DateTimeWidth(Each));
    } else if constexpr (std::is_same_v<Node, model::Form> || std::is_same_v<Node, model::Condition> ||
                         std::is_same_v<Node, model::Unknown>) {
      for (const model::Statement &Inner : Each.body) {
        Collect(Inner);
      }
    }
  }

  // The first question bound to some bytes is the one a test of them names.
  void Bind(const model::QuestionHeader &Question, unsigned Width) {
    // Questions without a store, and dates or times kept outside it, get no entry. Test then falls
    // back to the question id, and an entry in the map has a width of at least 1.
    if (Question.varStoreId != 0 && Width != 0) {
      Bindings_.emplace(Question.questionId, Binding{Question.varStoreId, Question.varOffset, Width});
    }
  }

  // ---- pieces of a line

  std::string Str(uint16_t Id) const {
    // Id 0 prints as "#0" without a lookup. Otherwise a known string gives its number and quoted
    // text, and an id that the map lacks is marked as missing.
    const std::string Number = std::string(1, '#').append(std::to_string(Id));
    if (Id == 0 || Texts_ == nullptr) {
      return Number;
    }
    auto Found = Texts_->find(Id);
    return Found == Texts_->end() ? Number + " (no en-US string)" : Number + " " + Quoted(Found->second);
  }

  std::string StoreName(uint16_t Id) const {
    auto Found = StoreNames_.find(Id);
    return Found == StoreNames_.end() ? "store " + Hex(Id, 4) : Found->second;
  }

  // "Name[first..last]", the way a test of those bytes reads.
  std::string Bytes(const Binding &Bound) const {
    std::string Text = StoreName(Bound.Store) + "[" + std::to_string(Bound.Offset);
    // The last byte is included in the range: offset 2 with width 2 reads [2..3], while a single
    // byte at offset 0 reads [0].
    if (Bound.Width > 1) {
      Text += ".." + std::to_string(Bound.Offset + Bound.Width - 1);
    }
    return Text + "]";
  }

  // " Name[offset] width N" for a question with storage, else nothing.
  std::string Storage(const model::QuestionHeader &Question, unsigned Width) const {
    // The same test as in Bind, so a question that shows no storage on its own line is also named
    // by id in conditions.
    if (Question.varStoreId == 0 || Width == 0) {
      return "";
    }
    return " " + StoreName(Question.varStoreId) + "[" + std::to_string(Question.varOffset) + "] width " +
           std::to_string(Width);
  }

  std::string Head(const char *Word, const model::QuestionHeader &Question) const {
    return std::string(Word) + " " + Hex(Question.questionId, 4) + " " + Str(Question.prompt);
  }

  std::string Test(const model::Expr &Expr) const {
    auto Bound = Bindings_.find(Expr.questionId);
    const std::string Left = Bound == Bindings_.end() ? "question " + Hex(Expr.questionId, 4) : Bytes(Bound->second);
    return Left + " == " + std::to_string(Expr.value);
  }

  // OR binds loosest, then AND, then NOT.
  std::string Expression(const model::Expr &Expr) const {
    using Kind = model::Expr::Kind;
    // Grouped puts parentheses around an operand that binds more loosely than the operator outside
    // it. Without them, A AND (B OR C) would print as A AND B OR C, which means something else.
    auto Operand = [this](const model::Expr &Inner, bool Grouped) {
      return Grouped ? std::string(1, '(').append(Expression(Inner)).append(1, ')') : Expression(Inner);
    };
    switch (Expr.kind) {
      case Kind::EqIdVal: return Test(Expr);
      case Kind::True: return "TRUE";
      case Kind::False: return "FALSE";
      case Kind::Not: {
        // A comparison under NOT stays bare: NOT Store[0] == 0 negates the whole test.
        const Kind Inner = Expr.operands.at(0).kind;
        return "NOT " + Operand(Expr.operands.at(0), Inner == Kind::And || Inner == Kind::Or);
      }
      case Kind::And:
        return Operand(Expr.operands.at(0), Expr.operands.at(0).kind == Kind::Or) + " AND " +
               Operand(Expr.operands.at(1), Expr.operands.at(1).kind == Kind::Or);
      // No operand binds more loosely than OR, so none needs parentheses. Nested ORs print flat,
      // which keeps their meaning.
      case Kind::Or: return Expression(Expr.operands.at(0)) + " OR " + Expression(Expr.operands.at(1));
    }
    return "?";
  }

  // ---- one line per opcode

  void Emit(unsigned Depth, const std::string &Line) { Out_ << std::string(2 * Depth, ' ') << Line << '\n'; }

  void Body(const std::vector<model::Statement> &Statements, unsigned Depth) {
    for (const model::Statement &Each : Statements) {
      // Overload resolution picks the Write for the node's type. A new statement type therefore
      // needs its own overload to compile, while CollectNode would accept it without a word.
      std::visit([this, Depth](const auto &Node) { Write(Node, Depth); }, Each.node);
    }
  }

  void Write(const model::DefaultStore &Node, unsigned Depth) {
    Emit(Depth, "defaultstore " + Hex(Node.id, 4) + " " + Field(Node.id, kDefaultStores, "class") + " " +
                    Str(Node.name));
  }

  void Write(const model::VarStore &Node, unsigned Depth) {
    Emit(Depth, "varstore " + Hex(Node.id, 4) + " " + Node.name + " size " + std::to_string(Node.size) + " guid " +
                    setupcc::FormatGuid(Node.guid));
  }

  void Write(const model::Form &Node, unsigned Depth) {
    Emit(Depth, "form " + Hex(Node.formId, 4) + " " + Str(Node.title));
    Body(Node.body, Depth + 1);
  }

  void Write(const model::Subtitle &Node, unsigned Depth) {
    Emit(Depth, "subtitle " + Str(Node.prompt) + Flags(Node.flags, kSubtitleFlags));
  }

  void Write(const model::Text &Node, unsigned Depth) {
    // Text id 0 means that there is no second string, so the value part is left out.
    Emit(Depth, "text " + Str(Node.prompt) + (Node.text != 0 ? " value " + Str(Node.text) : ""));
  }

  void Write(const model::Ref &Node, unsigned Depth) {
    Emit(Depth, Head("ref", Node.question) + " -> form " + Hex(Node.formId, 4) +
                    Flags(Node.question.flags, kQuestionFlags));
  }

  void Write(const model::Action &Node, unsigned Depth) {
    Emit(Depth, Head("action", Node.question) + (Node.config != 0 ? " config " + Str(Node.config) : "") +
                    Flags(Node.question.flags, kQuestionFlags));
  }

  void Write(const model::OneOf &Node, unsigned Depth) {
    const model::QuestionHeader &Question = Node.range.question;
    // RangedWidth also gave the width in the first pass, so "[2] width 2" here and "[2..3]" in a
    // condition mean the same bytes.
    Emit(Depth, Head("oneof", Question) + Storage(Question, RangedWidth(Node.range)) +
                    Flags(Question.flags, kQuestionFlags));
    for (const model::Option &Each : Node.options) {
      Emit(Depth + 1, "option " + ValueText(Each.value) + " " + Str(Each.text) + Flags(Each.flags, kOptionFlags));
    }
    Defaults(Node.defaults, Depth + 1);
  }

  void Write(const model::Numeric &Node, unsigned Depth) {
    const model::Ranged &Range = Node.range;
    Emit(Depth, Head("numeric", Range.question) + Storage(Range.question, RangedWidth(Range)) + " " +
                    std::to_string(Range.minimum) + ".." + std::to_string(Range.maximum) + " step " +
                    std::to_string(Range.step) + " " +
                    Field(Range.flags & EFI_IFR_DISPLAY, kNumericDisplay, "display") +
                    Flags(Range.question.flags, kQuestionFlags));
    Defaults(Node.defaults, Depth + 1);
  }

  void Write(const model::CheckBox &Node, unsigned Depth) {
    // Two separate flag bytes: the checkbox's own, with its default states, then those of the
    // question header.
    Emit(Depth, Head("checkbox", Node.question) + Storage(Node.question, 1) + Flags(Node.flags, kCheckBoxFlags) +
                    Flags(Node.question.flags, kQuestionFlags));
    Defaults(Node.defaults, Depth + 1);
  }

  void Write(const model::DateTime &Node, unsigned Depth) {
    // The storage bits are taken out because Field reports them; left in, Flags would show them as
    // unknown. For a date, flags 0x24 print as "storage wakeup no-day".
    const uint8_t Fields = Node.flags & static_cast<uint8_t>(~EFI_QF_DATE_STORAGE);
    Emit(Depth, Head(Node.isTime ? "time" : "date", Node.question) + Storage(Node.question, DateTimeWidth(Node)) +
                    " " + Field(Node.flags & EFI_QF_DATE_STORAGE, kDateTimeStorage, "storage") +
                    (Node.isTime ? Flags(Fields, kTimeFlags) : Flags(Fields, kDateFlags)) +
                    Flags(Node.question.flags, kQuestionFlags));
    Defaults(Node.defaults, Depth + 1);
  }

  void Write(const model::Label &Node, unsigned Depth) { Emit(Depth, "label " + Hex(Node.number, 4)); }

  void Write(const model::Condition &Node, unsigned Depth) {
    Emit(Depth, std::string(ConditionWordOf(Node.kind)) + " " + Expression(Node.expr));
    Body(Node.body, Depth + 1);
  }

  void Write(const model::Unknown &Node, unsigned Depth) {
    // A node without bytes prints as opcode 0x00 with 0 bytes, which avoids reading a first byte
    // that is not there.
    std::string Line = "opcode " + Hex(Node.bytes.empty() ? 0 : Node.bytes[0], 2) + ", " +
                       std::to_string(Node.bytes.size()) + " bytes:";
    for (uint8_t Byte : Node.bytes) {
      Line.append(1, ' ').append(emu::HexDigits(Byte, 2));
    }
    Emit(Depth, Line);
    // The contents of an unknown scope are still written one level deeper. CollectNode descends
    // here too, so conditions can name the questions inside.
    Body(Node.body, Depth + 1);
  }

  void Defaults(const std::vector<model::Default> &Values, unsigned Depth) {
    for (const model::Default &Each : Values) {
      // A default id other than standard or manufacturing prints as a number, for example "class
      // 0x0040".
      Emit(Depth, "default " + ValueText(Each.value) + " " + Field(Each.defaultId, kDefaultStores, "class"));
    }
  }

  const StringTexts *Texts_;
  std::ostream &Out_;
  std::map<uint16_t, std::string> StoreNames_;
  std::map<uint16_t, Binding> Bindings_;
};

}  // namespace

void PrintFormTree(const setupcc::model::FormSet &Set, const StringTexts *Texts, std::ostream &Out) {
  TreeWriter(Texts, Out).Print(Set);
}

}  // namespace setupsim
