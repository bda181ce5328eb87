/*
 * Parses the bytes of a form package in two passes. OpTreeReader walks the flat opcode stream and
 * nests each opcode under the one whose scope holds it; ModelReader then turns that tree into a
 * model::FormSet. Both passes stop at the first problem by throwing Failure through Fail, and the
 * two public functions catch it and return its message and offset. DecodeFormPackage runs
 * DecodeOpTree first and reads the model only if that succeeded. Opcodes that the statement switch
 * does not take keep their raw bytes, so that the encoder can write them back.
 */
#include "content/compiler/FormDecoder.h"


#include "content/compiler/FormEncoder.h"
#include "content/compiler/PackageBlock.h"
#include "emulator/support/Hex.h"
#include "platform/HiiPackage.h"

namespace setupcc {

namespace {

// Thrown by Fail and caught in DecodeOpTree and DecodeFormPackage; the offset counts from the
// start of the package, its header included.
struct Failure {
  size_t offset;
  std::string message;
};

constexpr size_t kPackageHeaderBytes = sizeof(EFI_HII_PACKAGE_HEADER);
constexpr size_t kOpHeaderBytes = sizeof(EFI_IFR_OP_HEADER);
constexpr size_t kQuestionOffset = kOpHeaderBytes;
constexpr size_t kQuestionOpBytes = kOpHeaderBytes + sizeof(EFI_IFR_QUESTION_HEADER);
constexpr size_t kFormSetFixedBytes = OFFSET_OF(EFI_IFR_FORM_SET, ClassGuid);
constexpr size_t kVarStoreFixedBytes = OFFSET_OF(EFI_IFR_VARSTORE, Name);
constexpr size_t kDefaultFixedBytes = OFFSET_OF(EFI_IFR_DEFAULT_U8, Value);
constexpr size_t kOptionFixedBytes = OFFSET_OF(EFI_IFR_ONE_OF_OPTION_U8, Value);

[[noreturn]] void Fail(size_t offset, const std::string &message) { throw Failure{offset, message}; }

std::string OpName(const IfrOp &op) {
  return "opcode " + emu::HexNumber(op.opcode, 2);
}

void ExpectLength(const IfrOp &op, size_t expected) {
  if (op.bytes.size() != expected) {
    Fail(op.offset, OpName(op) + " is " + std::to_string(op.bytes.size()) + " bytes long, not " +
                        std::to_string(expected));
  }
}

uint64_t Field(const IfrOp &op, size_t offset, size_t width) { return ReadUnsigned(op.bytes, offset, width); }

size_t ValueBytes(uint8_t type) { return IfrValueBytes(type); }

// Packs a date or time into one number with the largest unit uppermost, the reverse of WriteValue
// in the encoder. Year 2024, month 3, day 15 becomes 0x07E8030F, and 12:30:45 becomes 0x0C1E2D.
// The caller has already checked that the opcode is long enough for the type.
model::TypedValue ReadValue(const IfrOp &op, size_t offset, uint8_t type) {
  model::TypedValue value;
  value.type = type;
  if (type == EFI_IFR_TYPE_DATE) {
    value.number = Field(op, offset, 2) << 16 | Field(op, offset + 2, 1) << 8 | Field(op, offset + 3, 1);
  } else if (type == EFI_IFR_TYPE_TIME) {
    value.number = Field(op, offset, 1) << 16 | Field(op, offset + 1, 1) << 8 | Field(op, offset + 2, 1);
  } else {
    value.number = Field(op, offset, ValueBytes(type));
  }
  return value;
}

// ---------------------------------------------------------------------------
class OpTreeReader {
 public:
  explicit OpTreeReader(ByteView package) : package_(package) {}

  // Keeps a stack of the child lists that are open; an opcode joins the innermost list, and if its
  // scope bit is set, its own child list is opened on top. For FORM_SET, FORM, TEXT, END, END,
  // where the first two open scopes, the text lands in the form's children and the form in the
  // form set's.
  std::vector<IfrOp> Run() {
    size_t offset = kPackageHeaderBytes;
    std::vector<IfrOp> top;
    // These pointers stay valid because only the innermost list grows: when it reallocates its
    // elements, the child lists of those elements have been closed and popped already.
    std::vector<std::vector<IfrOp> *> open{&top};
    // Has no entry for the top level, so it is empty just when no scope is open.
    std::vector<size_t> openedAt;
    while (offset < package_.size()) {
      IfrOp op = ReadOp(offset);
      offset += op.bytes.size();
      if (op.opcode == EFI_IFR_END_OP) {
        if (openedAt.empty()) Fail(op.offset, "END closes no scope");
        open.pop_back();
        openedAt.pop_back();
        continue;
      }
      std::vector<IfrOp> *siblings = open.back();
      siblings->push_back(std::move(op));
      // Ask the stored opcode for its scope, since op has been moved from.
      if (siblings->back().scope) {
        open.push_back(&siblings->back().children);
        openedAt.push_back(siblings->back().offset);
      }
    }
    if (!openedAt.empty()) Fail(openedAt.back(), "scope opened here is not closed");
    return top;
  }

 private:
  IfrOp ReadOp(size_t offset) {
    if (package_.size() - offset < kOpHeaderBytes) Fail(offset, "opcode header cut short");
    IfrOp op;
    op.opcode = package_[offset];
    // The second byte holds the scope in its top bit and the length, header included, in the other
    // seven: 0x8E means 14 bytes and a scope.
    op.scope = (package_[offset + 1] & 0x80) != 0;
    size_t length = package_[offset + 1] & 0x7F;
    // A length below 2 would not even cover the header, and a length of 0 would keep Run at the
    // same offset forever.
    if (length < kOpHeaderBytes) Fail(offset, "opcode length " + std::to_string(length) + " is too small");
    if (length > package_.size() - offset) Fail(offset, "opcode runs past the package end");
    op.offset = offset;
    op.bytes.assign(package_.begin() + static_cast<long>(offset), package_.begin() + static_cast<long>(offset + length));
    return op;
  }

  ByteView package_;
};

// ---------------------------------------------------------------------------
class ModelReader {
 public:
  // Expects the whole package to be one form set opcode. Its class GUIDs are part of that opcode,
  // the class and subclass values are separate opcodes at the start of its scope, and the rest of
  // the scope is the body.
  model::FormSet FormSet(const std::vector<IfrOp> &top) {
    if (top.size() != 1 || top[0].opcode != EFI_IFR_FORM_SET_OP) {
      Fail(top.empty() ? kPackageHeaderBytes : top[0].offset, "package does not hold exactly one form set");
    }
    const IfrOp &op = top[0];
    if (op.bytes.size() < kFormSetFixedBytes) Fail(op.offset, "form set opcode cut short");
    model::FormSet formSet;
    formSet.guid = ReadGuid(op.bytes, OFFSET_OF(EFI_IFR_FORM_SET, Guid));
    formSet.title = static_cast<uint16_t>(Field(op, OFFSET_OF(EFI_IFR_FORM_SET, FormSetTitle), 2));
    formSet.help = static_cast<uint16_t>(Field(op, OFFSET_OF(EFI_IFR_FORM_SET, Help), 2));
    // The low two bits count the class GUIDs, so there are at most 3, and the opcode must be
    // exactly long enough for them. With one class that is 23 + 16 = 39 bytes.
    size_t classes = Field(op, OFFSET_OF(EFI_IFR_FORM_SET, Flags), 1) & 0x03;
    ExpectLength(op, kFormSetFixedBytes + 16 * classes);
    for (size_t i = 0; i < classes; ++i) formSet.classGuids.push_back(ReadGuid(op.bytes, kFormSetFixedBytes + 16 * i));
    size_t first = 0;
    for (; first < op.children.size(); ++first) {
      const IfrOp &child = op.children[first];
      std::optional<uint8_t> extend = ExtensionOf(child);
      // Each value is taken once. A repeated class or subclass opcode ends this prefix like any
      // other opcode, and Statements then keeps it as Unknown.
      if (extend == EFI_IFR_EXTEND_OP_CLASS && !formSet.classValue) {
        formSet.classValue = static_cast<uint16_t>(Field(child, OFFSET_OF(EFI_IFR_GUID_CLASS, Class), 2));
      } else if (extend == EFI_IFR_EXTEND_OP_SUBCLASS && !formSet.subclassValue) {
        formSet.subclassValue = static_cast<uint16_t>(Field(child, OFFSET_OF(EFI_IFR_GUID_SUBCLASS, SubClass), 2));
      } else {
        break;
      }
    }
    Statements(op.children, first, formSet.body);
    return formSet;
  }

 private:
  // The extended opcode of a class, subclass or label GUID opcode.
  static std::optional<uint8_t> ExtensionOf(const IfrOp &op) {
    // Class, subclass and label opcodes have the same size and layout, so the label's size and
    // offsets serve for all three. The size is tested first so that the reads below stay inside
    // the opcode.
    if (op.opcode != EFI_IFR_GUID_OP || op.bytes.size() != sizeof(EFI_IFR_GUID_LABEL)) return std::nullopt;
    if (ReadGuid(op.bytes, OFFSET_OF(EFI_IFR_GUID, Guid)) != ExtensionGuid()) return std::nullopt;
    return op.bytes[OFFSET_OF(EFI_IFR_GUID_LABEL, ExtendOpCode)];
  }

  void Statements(const std::vector<IfrOp> &ops, size_t first, std::vector<model::Statement> &out) {
    for (size_t i = first; i < ops.size(); ++i) out.push_back(Statement(ops[i]));
  }

  // Picks the reader by opcode. A case that breaks instead of returning, such as a reference or
  // action of another length or a GUID opcode that is no label, ends up as Unknown below, as
  // opcodes with no case do.
  model::Statement Statement(const IfrOp &op) {
    switch (op.opcode) {
      case EFI_IFR_DEFAULTSTORE_OP: return {DefaultStore(op)};
      case EFI_IFR_VARSTORE_OP: return {VarStore(op)};
      case EFI_IFR_FORM_OP: return {Form(op)};
      case EFI_IFR_SUBTITLE_OP: return {Subtitle(op)};
      case EFI_IFR_TEXT_OP: return {Text(op)};
      case EFI_IFR_REF_OP:
        if (op.bytes.size() == sizeof(EFI_IFR_REF)) return {Ref(op)};
        break;
      case EFI_IFR_ACTION_OP:
        if (op.bytes.size() == sizeof(EFI_IFR_ACTION)) return {Action(op)};
        break;
      case EFI_IFR_ONE_OF_OP: return {OneOf(op)};
      case EFI_IFR_NUMERIC_OP: return {Numeric(op)};
      case EFI_IFR_CHECKBOX_OP: return {CheckBox(op)};
      case EFI_IFR_DATE_OP:
      case EFI_IFR_TIME_OP: return {DateTime(op)};
      case EFI_IFR_GUID_OP:
        if (ExtensionOf(op) == EFI_IFR_EXTEND_OP_LABEL) {
          return {model::Label{static_cast<uint16_t>(Field(op, OFFSET_OF(EFI_IFR_GUID_LABEL, Number), 2))}};
        }
        break;
      case EFI_IFR_SUPPRESS_IF_OP:
      case EFI_IFR_GRAY_OUT_IF_OP:
      case EFI_IFR_DISABLE_IF_OP: return {Condition(op)};
      default: break;
    }
    model::Unknown unknown;
    unknown.bytes = op.bytes;
    Statements(op.children, 0, unknown.body);
    return {unknown};
  }

  // Used where the model has no list for nested opcodes, so that they are reported and not lost.
  static void NoChildren(const IfrOp &op) {
    if (!op.children.empty()) Fail(op.children[0].offset, "unexpected opcode inside " + OpName(op));
  }

  model::DefaultStore DefaultStore(const IfrOp &op) {
    ExpectLength(op, sizeof(EFI_IFR_DEFAULTSTORE));
    return model::DefaultStore{static_cast<uint16_t>(Field(op, OFFSET_OF(EFI_IFR_DEFAULTSTORE, DefaultName), 2)),
                               static_cast<uint16_t>(Field(op, OFFSET_OF(EFI_IFR_DEFAULTSTORE, DefaultId), 2))};
  }

  model::VarStore VarStore(const IfrOp &op) {
    // An empty name still takes one byte for its NUL. The name "Setup" makes an opcode of 22 + 5 +
    // 1 = 28 bytes.
    if (op.bytes.size() < kVarStoreFixedBytes + 1 || op.bytes.back() != 0) {
      Fail(op.offset, "variable store name is not NUL-terminated within its opcode");
    }
    model::VarStore store;
    store.guid = ReadGuid(op.bytes, OFFSET_OF(EFI_IFR_VARSTORE, Guid));
    store.id = static_cast<uint16_t>(Field(op, OFFSET_OF(EFI_IFR_VARSTORE, VarStoreId), 2));
    store.size = static_cast<uint16_t>(Field(op, OFFSET_OF(EFI_IFR_VARSTORE, Size), 2));
    store.name.assign(op.bytes.begin() + kVarStoreFixedBytes, op.bytes.end() - 1);
    if (store.name.find('\0') != std::string::npos) Fail(op.offset, "variable store name holds a NUL");
    return store;
  }

  model::Form Form(const IfrOp &op) {
    ExpectLength(op, sizeof(EFI_IFR_FORM));
    model::Form form;
    form.formId = static_cast<uint16_t>(Field(op, OFFSET_OF(EFI_IFR_FORM, FormId), 2));
    form.title = static_cast<uint16_t>(Field(op, OFFSET_OF(EFI_IFR_FORM, FormTitle), 2));
    Statements(op.children, 0, form.body);
    return form;
  }

  model::Subtitle Subtitle(const IfrOp &op) {
    ExpectLength(op, sizeof(EFI_IFR_SUBTITLE));
    NoChildren(op);
    return model::Subtitle{static_cast<uint16_t>(Field(op, 2, 2)), static_cast<uint16_t>(Field(op, 4, 2)),
                           static_cast<uint8_t>(Field(op, OFFSET_OF(EFI_IFR_SUBTITLE, Flags), 1))};
  }

  model::Text Text(const IfrOp &op) {
    ExpectLength(op, sizeof(EFI_IFR_TEXT));
    return model::Text{static_cast<uint16_t>(Field(op, 2, 2)), static_cast<uint16_t>(Field(op, 4, 2)),
                       static_cast<uint16_t>(Field(op, OFFSET_OF(EFI_IFR_TEXT, TextTwo), 2))};
  }

  static model::QuestionHeader Question(const IfrOp &op) {
    if (op.bytes.size() < kQuestionOpBytes) Fail(op.offset, OpName(op) + " is too short for a question");
    const size_t q = kQuestionOffset;
    model::QuestionHeader header;
    header.prompt = static_cast<uint16_t>(Field(op, q + OFFSET_OF(EFI_IFR_QUESTION_HEADER, Header.Prompt), 2));
    header.help = static_cast<uint16_t>(Field(op, q + OFFSET_OF(EFI_IFR_QUESTION_HEADER, Header.Help), 2));
    header.questionId = static_cast<uint16_t>(Field(op, q + OFFSET_OF(EFI_IFR_QUESTION_HEADER, QuestionId), 2));
    header.varStoreId = static_cast<uint16_t>(Field(op, q + OFFSET_OF(EFI_IFR_QUESTION_HEADER, VarStoreId), 2));
    header.varOffset = static_cast<uint16_t>(Field(op, q + OFFSET_OF(EFI_IFR_QUESTION_HEADER, VarStoreInfo), 2));
    header.flags = static_cast<uint8_t>(Field(op, q + OFFSET_OF(EFI_IFR_QUESTION_HEADER, Flags), 1));
    return header;
  }

  model::Ref Ref(const IfrOp &op) {
    NoChildren(op);
    return model::Ref{Question(op), static_cast<uint16_t>(Field(op, OFFSET_OF(EFI_IFR_REF, FormId), 2))};
  }

  model::Action Action(const IfrOp &op) {
    NoChildren(op);
    return model::Action{Question(op), static_cast<uint16_t>(Field(op, OFFSET_OF(EFI_IFR_ACTION, QuestionConfig), 2))};
  }

  model::Ranged Ranged(const IfrOp &op) {
    model::Ranged range;
    range.question = Question(op);
    range.flags = static_cast<uint8_t>(Field(op, kQuestionOpBytes, 1));
    // The low two bits of the flags select 1, 2, 4 or 8 bytes for each of the three numbers. Flags
    // of 0x11 give a width of 2, so the opcode must have 13 + 1 + 3 * 2 = 20 bytes, with the
    // minimum at 14, the maximum at 16 and the step at 18.
    size_t width = size_t{1} << (range.flags & EFI_IFR_NUMERIC_SIZE);
    ExpectLength(op, kQuestionOpBytes + 1 + 3 * width);
    range.minimum = Field(op, kQuestionOpBytes + 1, width);
    range.maximum = Field(op, kQuestionOpBytes + 1 + width, width);
    range.step = Field(op, kQuestionOpBytes + 1 + 2 * width, width);
    return range;
  }

  model::OneOf OneOf(const IfrOp &op) {
    model::OneOf oneOf;
    oneOf.range = Ranged(op);
    for (const IfrOp &child : op.children) {
      if (child.opcode == EFI_IFR_ONE_OF_OPTION_OP) {
        oneOf.options.push_back(Option(child));
      } else if (child.opcode == EFI_IFR_DEFAULT_OP) {
        oneOf.defaults.push_back(Default(child));
      } else {
        Fail(child.offset, "unexpected " + OpName(child) + " inside a one-of");
      }
    }
    return oneOf;
  }

  model::Option Option(const IfrOp &op) {
    NoChildren(op);
    if (op.bytes.size() < kOptionFixedBytes) Fail(op.offset, "option cut short");
    model::Option option;
    option.text = static_cast<uint16_t>(Field(op, OFFSET_OF(EFI_IFR_ONE_OF_OPTION_U8, Option), 2));
    option.flags = static_cast<uint8_t>(Field(op, OFFSET_OF(EFI_IFR_ONE_OF_OPTION_U8, Flags), 1));
    // The type stands in the fixed part and gives the size of the value, so it is read before the
    // exact length can be checked. A 16-bit value makes 6 + 2 = 8 bytes; a type that IfrValueBytes
    // does not list counts as 0 bytes.
    uint8_t type = static_cast<uint8_t>(Field(op, OFFSET_OF(EFI_IFR_ONE_OF_OPTION_U8, Type), 1));
    ExpectLength(op, kOptionFixedBytes + ValueBytes(type));
    option.value = ReadValue(op, kOptionFixedBytes, type);
    return option;
  }

  model::Default Default(const IfrOp &op) {
    NoChildren(op);
    if (op.bytes.size() < kDefaultFixedBytes) Fail(op.offset, "default cut short");
    model::Default value;
    value.defaultId = static_cast<uint16_t>(Field(op, OFFSET_OF(EFI_IFR_DEFAULT_U8, DefaultId), 2));
    uint8_t type = static_cast<uint8_t>(Field(op, OFFSET_OF(EFI_IFR_DEFAULT_U8, Type), 1));
    ExpectLength(op, kDefaultFixedBytes + ValueBytes(type));
    value.value = ReadValue(op, kDefaultFixedBytes, type);
    return value;
  }

  // Shared by numeric, checkbox, date and time questions, whose scopes may hold defaults only;
  // OneOf sorts its children itself, as it takes options too.
  std::vector<model::Default> Defaults(const IfrOp &op) {
    std::vector<model::Default> defaults;
    for (const IfrOp &child : op.children) {
      if (child.opcode != EFI_IFR_DEFAULT_OP) Fail(child.offset, "unexpected " + OpName(child) + " in a question");
      defaults.push_back(Default(child));
    }
    return defaults;
  }

  model::Numeric Numeric(const IfrOp &op) { return model::Numeric{Ranged(op), Defaults(op)}; }

  model::CheckBox CheckBox(const IfrOp &op) {
    ExpectLength(op, sizeof(EFI_IFR_CHECKBOX));
    return model::CheckBox{Question(op), static_cast<uint8_t>(Field(op, OFFSET_OF(EFI_IFR_CHECKBOX, Flags), 1)),
                           Defaults(op)};
  }

  model::DateTime DateTime(const IfrOp &op) {
    // Date and time opcodes have the same layout, so the date's struct measures both; the opcode
    // alone tells them apart.
    ExpectLength(op, sizeof(EFI_IFR_DATE));
    return model::DateTime{op.opcode == EFI_IFR_TIME_OP, Question(op),
                           static_cast<uint8_t>(Field(op, OFFSET_OF(EFI_IFR_DATE, Flags), 1)), Defaults(op)};
  }

  model::Condition Condition(const IfrOp &op) {
    ExpectLength(op, sizeof(EFI_IFR_SIMPLE));
    model::Condition condition;
    condition.kind = op.opcode == EFI_IFR_SUPPRESS_IF_OP   ? model::Condition::Kind::SuppressIf
                     : op.opcode == EFI_IFR_GRAY_OUT_IF_OP ? model::Condition::Kind::GrayOutIf
                                                           : model::Condition::Kind::DisableIf;
    // The expression and the guarded statements share one scope with no mark between them, so
    // Expression reports through `used` where the statements begin.
    size_t used = 0;
    condition.expr = Expression(op, used);
    Statements(op.children, used, condition.body);
    return condition;
  }

  // The postfix expression at the start of a condition's scope; `used`
  // receives the number of its opcodes.
  static model::Expr Expression(const IfrOp &op, size_t &used) {
    std::vector<model::Expr> stack;
    // Stops at the first opcode that is no expression step. For EQ_ID_VAL, EQ_ID_VAL, AND, ONE_OF
    // the stack grows to two, shrinks to one at AND, and `used` ends at 3.
    for (used = 0; used < op.children.size(); ++used) {
      const IfrOp &child = op.children[used];
      if (!ExpressionStep(child, stack)) break;
      // Operands are found by their place in the postfix order, not by nesting, so opcodes inside
      // such a scope would be passed over.
      if (child.scope) Fail(child.offset, OpName(child) + " in a condition opens a scope");
    }
    // An empty stack means that no condition was recognised, two or more entries that an operator
    // is missing.
    if (stack.size() != 1) Fail(op.offset, "condition does not hold exactly one expression");
    return stack.back();
  }

  // Applies one postfix opcode to the stack. False is no error: the opcode belongs to the
  // statements, and the stack is left as it was.
  static bool ExpressionStep(const IfrOp &op, std::vector<model::Expr> &stack) {
    auto operands = [&](size_t count, model::Expr::Kind kind) {
      ExpectLength(op, sizeof(EFI_IFR_SIMPLE));
      if (stack.size() < count) Fail(op.offset, OpName(op) + " lacks operands");
      model::Expr expr;
      expr.kind = kind;
      // Operands keep their stack order. AND on A, B, C leaves A, And(B, C); TRUE and FALSE take a
      // count of 0 and just push. The size check above keeps the range from starting before the
      // vector.
      expr.operands.assign(stack.end() - static_cast<long>(count), stack.end());
      stack.resize(stack.size() - count);
      stack.push_back(std::move(expr));
    };
    switch (op.opcode) {
      case EFI_IFR_EQ_ID_VAL_OP: {
        ExpectLength(op, sizeof(EFI_IFR_EQ_ID_VAL));
        model::Expr test;
        test.kind = model::Expr::Kind::EqIdVal;
        test.questionId = static_cast<uint16_t>(Field(op, OFFSET_OF(EFI_IFR_EQ_ID_VAL, QuestionId), 2));
        test.value = static_cast<uint16_t>(Field(op, OFFSET_OF(EFI_IFR_EQ_ID_VAL, Value), 2));
        stack.push_back(test);
        return true;
      }
      case EFI_IFR_TRUE_OP: operands(0, model::Expr::Kind::True); return true;
      case EFI_IFR_FALSE_OP: operands(0, model::Expr::Kind::False); return true;
      case EFI_IFR_NOT_OP: operands(1, model::Expr::Kind::Not); return true;
      case EFI_IFR_AND_OP: operands(2, model::Expr::Kind::And); return true;
      case EFI_IFR_OR_OP: operands(2, model::Expr::Kind::Or); return true;
      default: return false;
    }
  }
};

}  // namespace

OpTreeResult DecodeOpTree(ByteView package) {
  OpTreeResult result;
  try {
    // The size comes first because the length is read from the header.
    if (package.size() < kPackageHeaderBytes || PackageLength(package) != package.size()) {
      Fail(0, "package length does not match its bytes");
    }
    // Offset 3 is the type byte, behind the 24-bit length.
    if (PackageType(package) != EFI_HII_PACKAGE_FORMS) Fail(3, "package is no form package");
    result.ops = OpTreeReader(package).Run();
  } catch (const Failure &failure) {
    result.ops.clear();
    result.error = failure.message;
    result.errorOffset = failure.offset;
  }
  return result;
}

FormDecodeResult DecodeFormPackage(ByteView package) {
  FormDecodeResult result;
  OpTreeResult tree = DecodeOpTree(package);
  if (!tree.error.empty()) {
    result.error = tree.error;
    result.errorOffset = tree.errorOffset;
    return result;
  }
  try {
    // Assigned only after the whole form set was read, so formSet has a value just when error is
    // empty.
    result.formSet = ModelReader().FormSet(tree.ops);
  } catch (const Failure &failure) {
    result.error = failure.message;
    result.errorOffset = failure.offset;
  }
  return result;
}

}  // namespace setupcc
