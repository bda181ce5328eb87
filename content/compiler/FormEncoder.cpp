/*
 * Serialises a form set model into the bytes of a form package, one opcode after another.
 * FormEncoder appends to a single ByteWriter: Statements visits each node, and the matching Encode
 * overload writes it and goes down into its body. An opcode written with a scope must be followed
 * by its contents and then by End, or what comes after it lands in the wrong scope. The decoder
 * shares IfrValueBytes and ExtensionGuid and relies on the order written here.
 */
#include "content/compiler/FormEncoder.h"

#include <cstring>

#include "platform/HiiPackage.h"

namespace setupcc {

namespace {

constexpr size_t kFormSetFixedBytes = OFFSET_OF(EFI_IFR_FORM_SET, ClassGuid);
constexpr size_t kVarStoreFixedBytes = OFFSET_OF(EFI_IFR_VARSTORE, Name);
constexpr size_t kQuestionOpBytes = sizeof(EFI_IFR_OP_HEADER) + sizeof(EFI_IFR_QUESTION_HEADER);
constexpr size_t kDefaultFixedBytes = OFFSET_OF(EFI_IFR_DEFAULT_U8, Value);
constexpr size_t kOptionFixedBytes = OFFSET_OF(EFI_IFR_ONE_OF_OPTION_U8, Value);

// The length counts the whole opcode, these two header bytes included, and must fit in seven bits,
// at most 127, as the eighth carries the scope.
EFI_IFR_OP_HEADER Op(uint8_t code, size_t length, bool scope) {
  EFI_IFR_OP_HEADER header{};
  header.OpCode = code;
  header.Length = static_cast<UINT8>(length) & 0x7F;
  header.Scope = scope ? 1 : 0;
  return header;
}

EFI_GUID ToEfi(const Guid &guid) {
  EFI_GUID efi;
  std::memcpy(&efi, guid.bytes.data(), sizeof efi);
  return efi;
}

EFI_IFR_QUESTION_HEADER ToEfi(const model::QuestionHeader &q) {
  EFI_IFR_QUESTION_HEADER header{};
  header.Header.Prompt = q.prompt;
  header.Header.Help = q.help;
  header.QuestionId = q.questionId;
  header.VarStoreId = q.varStoreId;
  header.VarStoreInfo.VarOffset = q.varOffset;
  header.Flags = q.flags;
  return header;
}

size_t ValueBytes(const model::TypedValue &value) { return IfrValueBytes(value.type); }

// Takes apart the number that the decoder's ReadValue packs: 0x07E8030F is written as year 2024,
// month 3, day 15. The bytes written must agree with ValueBytes, as the caller has already put
// that size into the opcode's length.
void WriteValue(ByteWriter &out, const model::TypedValue &value) {
  uint64_t n = value.number;
  if (value.type == EFI_IFR_TYPE_DATE) {
    out.U16(n >> 16);
    out.U8((n >> 8) & 0xFF);
    out.U8(n & 0xFF);
  } else if (value.type == EFI_IFR_TYPE_TIME) {
    out.U8((n >> 16) & 0xFF);
    out.U8((n >> 8) & 0xFF);
    out.U8(n & 0xFF);
  } else {
    out.Unsigned(n, ValueBytes(value));
  }
}

class FormEncoder {
 public:
  Bytes Run(const model::FormSet &formSet) {
    out_.Put(EFI_HII_PACKAGE_HEADER{});
    FormSetOp(formSet);
    Bytes &bytes = out_.bytes();
    uint32_t length = static_cast<uint32_t>(bytes.size());
    // The header went in as zeros because the length is known only now. It takes the low 24 bits
    // and the type the top eight: 0x1234 bytes give 0x02001234. `bytes` refers to the writer's
    // buffer, so the patch shows in the result.
    out_.PatchU32(0, (length & 0xFFFFFF) | (uint32_t{EFI_HII_PACKAGE_FORMS} << 24));
    return bytes;
  }

 private:
  void End() { out_.Put(Op(EFI_IFR_END_OP, sizeof(EFI_IFR_SIMPLE), false)); }

  void FormSetOp(const model::FormSet &formSet) {
    size_t classes = formSet.classGuids.size();
    out_.Put(Op(EFI_IFR_FORM_SET_OP, kFormSetFixedBytes + 16 * classes, true));
    out_.WriteGuid(formSet.guid);
    out_.U16(formSet.title);
    out_.U16(formSet.help);
    // The flags byte counts the class GUIDs in its low two bits, so a form set can have at most 3.
    out_.U8(classes);
    for (const Guid &guid : formSet.classGuids) out_.WriteGuid(guid);
    // These must precede the body: the decoder takes them as class and subclass only at the start
    // of the scope.
    if (formSet.classValue) ExtensionOp(EFI_IFR_EXTEND_OP_CLASS, *formSet.classValue);
    if (formSet.subclassValue) ExtensionOp(EFI_IFR_EXTEND_OP_SUBCLASS, *formSet.subclassValue);
    Statements(formSet.body);
    End();
  }

  void ExtensionOp(uint8_t extendOp, uint16_t value) {
    EFI_IFR_GUID_LABEL op{};
    op.Header = Op(EFI_IFR_GUID_OP, sizeof op, false);
    op.Guid = ToEfi(ExtensionGuid());
    op.ExtendOpCode = extendOp;
    op.Number = value;
    out_.Put(op);
  }

  void Statements(const std::vector<model::Statement> &statements) {
    for (const model::Statement &statement : statements) {
      // The node's type picks the overload at compile time; a new statement type in the variant
      // needs its own Encode.
      std::visit([this](const auto &node) { Encode(node); }, statement.node);
    }
  }

  void Encode(const model::DefaultStore &store) {
    EFI_IFR_DEFAULTSTORE op{};
    op.Header = Op(EFI_IFR_DEFAULTSTORE_OP, sizeof op, false);
    op.DefaultName = store.name;
    op.DefaultId = store.id;
    out_.Put(op);
  }

  void Encode(const model::VarStore &store) {
    // Written field by field, not as a struct, because the name's length varies; the order must be
    // that of EFI_IFR_VARSTORE.
    out_.Put(Op(EFI_IFR_VARSTORE_OP, kVarStoreFixedBytes + store.name.size() + 1, false));
    out_.WriteGuid(store.guid);
    out_.U16(store.id);
    out_.U16(store.size);
    out_.Append(ByteView(reinterpret_cast<const uint8_t *>(store.name.data()), store.name.size()));
    out_.U8(0);
  }

  void Encode(const model::Form &form) {
    EFI_IFR_FORM op{};
    op.Header = Op(EFI_IFR_FORM_OP, sizeof op, true);
    op.FormId = form.formId;
    op.FormTitle = form.title;
    out_.Put(op);
    Statements(form.body);
    End();
  }

  void Encode(const model::Subtitle &subtitle) {
    EFI_IFR_SUBTITLE op{};
    op.Header = Op(EFI_IFR_SUBTITLE_OP, sizeof op, true);
    op.Statement.Prompt = subtitle.prompt;
    op.Statement.Help = subtitle.help;
    op.Flags = subtitle.flags;
    out_.Put(op);
    // Nothing is put into this scope, but the header above opened it, so it must be closed.
    End();
  }

  void Encode(const model::Text &text) {
    EFI_IFR_TEXT op{};
    op.Header = Op(EFI_IFR_TEXT_OP, sizeof op, false);
    op.Statement.Prompt = text.prompt;
    op.Statement.Help = text.help;
    op.TextTwo = text.text;
    out_.Put(op);
  }

  void Encode(const model::Ref &ref) {
    EFI_IFR_REF op{};
    op.Header = Op(EFI_IFR_REF_OP, sizeof op, false);
    op.Question = ToEfi(ref.question);
    op.FormId = ref.formId;
    out_.Put(op);
  }

  void Encode(const model::Action &action) {
    EFI_IFR_ACTION op{};
    op.Header = Op(EFI_IFR_ACTION_OP, sizeof op, true);
    op.Question = ToEfi(action.question);
    op.QuestionConfig = action.config;
    out_.Put(op);
    End();
  }

  // One-of and numeric: question, flags, then minimum, maximum and step in
  // the size that the flags' low bits give.
  void RangedOp(uint8_t code, const model::Ranged &range) {
    size_t width = size_t{1} << (range.flags & EFI_IFR_NUMERIC_SIZE);
    // Opens a scope that the caller closes with End, after any options and defaults. With a width
    // of 4 the opcode has 13 + 1 + 12 = 26 bytes.
    out_.Put(Op(code, kQuestionOpBytes + 1 + 3 * width, true));
    out_.Put(ToEfi(range.question));
    out_.U8(range.flags);
    out_.Unsigned(range.minimum, width);
    out_.Unsigned(range.maximum, width);
    out_.Unsigned(range.step, width);
  }

  void Encode(const model::OneOf &oneOf) {
    RangedOp(EFI_IFR_ONE_OF_OP, oneOf.range);
    for (const model::Option &option : oneOf.options) OptionOp(option);
    Defaults(oneOf.defaults);
    End();
  }

  void OptionOp(const model::Option &option) {
    // The value's size depends on its type, so the length is worked out before the fields are
    // written: a 32-bit value gives 6 + 4 = 10 bytes.
    out_.Put(Op(EFI_IFR_ONE_OF_OPTION_OP, kOptionFixedBytes + ValueBytes(option.value), false));
    out_.U16(option.text);
    out_.U8(option.flags);
    out_.U8(option.value.type);
    WriteValue(out_, option.value);
  }

  void Encode(const model::Numeric &numeric) {
    RangedOp(EFI_IFR_NUMERIC_OP, numeric.range);
    Defaults(numeric.defaults);
    End();
  }

  void Encode(const model::CheckBox &checkBox) {
    EFI_IFR_CHECKBOX op{};
    op.Header = Op(EFI_IFR_CHECKBOX_OP, sizeof op, true);
    op.Question = ToEfi(checkBox.question);
    op.Flags = checkBox.flags;
    out_.Put(op);
    Defaults(checkBox.defaults);
    End();
  }

  void Encode(const model::DateTime &question) {
    EFI_IFR_DATE op{};
    op.Header = Op(question.isTime ? EFI_IFR_TIME_OP : EFI_IFR_DATE_OP, sizeof op, true);
    op.Question = ToEfi(question.question);
    op.Flags = question.flags;
    out_.Put(op);
    Defaults(question.defaults);
    End();
  }

  void Defaults(const std::vector<model::Default> &defaults) {
    for (const model::Default &value : defaults) {
      out_.Put(Op(EFI_IFR_DEFAULT_OP, kDefaultFixedBytes + ValueBytes(value.value), false));
      out_.U16(value.defaultId);
      out_.U8(value.value.type);
      WriteValue(out_, value.value);
    }
  }

  void Encode(const model::Label &label) { ExtensionOp(EFI_IFR_EXTEND_OP_LABEL, label.number); }

  void Encode(const model::Condition &condition) {
    // Indexed by Condition::Kind, so the order must follow that enum.
    static constexpr uint8_t kCodes[] = {EFI_IFR_SUPPRESS_IF_OP, EFI_IFR_GRAY_OUT_IF_OP, EFI_IFR_DISABLE_IF_OP};
    out_.Put(Op(kCodes[static_cast<int>(condition.kind)], sizeof(EFI_IFR_SIMPLE), true));
    // The expression comes first because the decoder takes the leading expression opcodes of the
    // scope as the condition.
    Expression(condition.expr);
    Statements(condition.body);
    End();
  }

  // Conditions are written in postfix order: operands, then the operator.
  void Expression(const model::Expr &expr) {
    // And(A, Not(B)) comes out as A, B, NOT, AND. Leaves have no operands and skip the loop.
    for (const model::Expr &operand : expr.operands) Expression(operand);
    switch (expr.kind) {
      case model::Expr::Kind::EqIdVal: {
        EFI_IFR_EQ_ID_VAL op{};
        op.Header = Op(EFI_IFR_EQ_ID_VAL_OP, sizeof op, false);
        op.QuestionId = expr.questionId;
        op.Value = expr.value;
        out_.Put(op);
        return;
      }
      case model::Expr::Kind::And: return Simple(EFI_IFR_AND_OP);
      case model::Expr::Kind::Or: return Simple(EFI_IFR_OR_OP);
      case model::Expr::Kind::Not: return Simple(EFI_IFR_NOT_OP);
      case model::Expr::Kind::True: return Simple(EFI_IFR_TRUE_OP);
      case model::Expr::Kind::False: return Simple(EFI_IFR_FALSE_OP);
    }
  }

  void Simple(uint8_t code) { out_.Put(Op(code, sizeof(EFI_IFR_SIMPLE), false)); }

  void Encode(const model::Unknown &unknown) {
    out_.Append(unknown.bytes);
    // The stored bytes still carry the scope bit but not the END, so a set bit calls for the body
    // and a new END, even if the body is empty. An END after an opcode without a scope would close
    // the scope around it instead.
    if (unknown.bytes.size() >= 2 && (unknown.bytes[1] & 0x80) != 0) {
      Statements(unknown.body);
      End();
    }
  }

  // Not cleared between runs, so one encoder serves one Run.
  ByteWriter out_;
};

}  // namespace

const Guid &ExtensionGuid() {
  // Parsed on the first call and kept until the program ends, so callers may hold the reference.
  static const Guid guid = *ParseGuid("0F0B1735-87A0-4193-B266-538C38AF48CE");
  return guid;
}

Bytes EncodeFormPackage(const model::FormSet &formSet) { return FormEncoder().Run(formSet); }

// Both encoder and decoder work out opcode lengths from this, so a type added here changes both. A
// time takes 3 bytes and a date 4.
size_t IfrValueBytes(uint8_t type) {
  switch (type) {
    case EFI_IFR_TYPE_NUM_SIZE_8: return 1;
    case EFI_IFR_TYPE_NUM_SIZE_16: return 2;
    case EFI_IFR_TYPE_NUM_SIZE_32: return 4;
    case EFI_IFR_TYPE_NUM_SIZE_64: return 8;
    case EFI_IFR_TYPE_BOOLEAN: return 1;
    case EFI_IFR_TYPE_TIME: return sizeof(EFI_HII_TIME);
    case EFI_IFR_TYPE_DATE: return sizeof(EFI_HII_DATE);
    default: return 0;
  }
}

}  // namespace setupcc
