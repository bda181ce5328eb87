// The checked form of a form set: names resolved to numbers, every field
// as the package stores it. The encoder writes it as IFR; the decoder reads
// a form package back into it, so that a compiled form set and its decoded
// package compare equal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "content/compiler/Guid.h"

namespace setupcc::model {

// Store id 0 with this offset marks a question without storage.
constexpr uint16_t kNoStorageOffset = 0xFFFF;

struct Expr {
  enum class Kind { EqIdVal, And, Or, Not, True, False };
  Kind kind = Kind::True;
  uint16_t questionId = 0;  // EqIdVal
  uint16_t value = 0;       // EqIdVal
  std::vector<Expr> operands;

  bool operator==(const Expr &) const = default;
};

struct QuestionHeader {
  uint16_t prompt = 0;
  uint16_t help = 0;
  uint16_t questionId = 0;
  uint16_t varStoreId = 0;
  uint16_t varOffset = kNoStorageOffset;
  uint8_t flags = 0;

  bool operator==(const QuestionHeader &) const = default;
};

// The value of an option or a default, in the IFR value types used here.
struct TypedValue {
  uint8_t type = 0;        // EFI_IFR_TYPE_NUM_SIZE_8, _16, _TIME or _DATE
  uint64_t number = 0;     // numbers; a date as year << 16 | month << 8 | day,
                           // a time as hour << 16 | minute << 8 | second
  bool operator==(const TypedValue &) const = default;
};

struct Default {
  uint16_t defaultId = 0;
  TypedValue value;
  bool operator==(const Default &) const = default;
};

struct Option {
  uint16_t text = 0;
  uint8_t flags = 0;
  TypedValue value;
  bool operator==(const Option &) const = default;
};

struct DefaultStore {
  uint16_t name = 0;
  uint16_t id = 0;
  bool operator==(const DefaultStore &) const = default;
};

struct VarStore {
  Guid guid;
  uint16_t id = 0;
  uint16_t size = 0;
  std::string name;
  bool operator==(const VarStore &) const = default;
};

struct Subtitle {
  uint16_t prompt = 0;
  uint16_t help = 0;
  uint8_t flags = 0;
  bool operator==(const Subtitle &) const = default;
};

struct Text {
  uint16_t prompt = 0;
  uint16_t help = 0;
  uint16_t text = 0;
  bool operator==(const Text &) const = default;
};

struct Ref {
  QuestionHeader question;
  uint16_t formId = 0;
  bool operator==(const Ref &) const = default;
};

struct Action {
  QuestionHeader question;
  uint16_t config = 0;
  bool operator==(const Action &) const = default;
};

// One-of and numeric share their layout: a question, flags whose low two
// bits give the value size, and a minimum, maximum and step of that size.
struct Ranged {
  QuestionHeader question;
  uint8_t flags = 0;
  uint64_t minimum = 0;
  uint64_t maximum = 0;
  uint64_t step = 0;
  bool operator==(const Ranged &) const = default;
};

struct OneOf {
  Ranged range;
  std::vector<Option> options;
  std::vector<Default> defaults;
  bool operator==(const OneOf &) const = default;
};

struct Numeric {
  Ranged range;
  std::vector<Default> defaults;
  bool operator==(const Numeric &) const = default;
};

struct CheckBox {
  QuestionHeader question;
  uint8_t flags = 0;
  std::vector<Default> defaults;
  bool operator==(const CheckBox &) const = default;
};

struct DateTime {
  bool isTime = false;
  QuestionHeader question;
  uint8_t flags = 0;
  std::vector<Default> defaults;
  bool operator==(const DateTime &) const = default;
};

struct Label {
  uint16_t number = 0;
  bool operator==(const Label &) const = default;
};

struct Statement;

struct Condition {
  enum class Kind { SuppressIf, GrayOutIf, DisableIf };
  Kind kind = Kind::SuppressIf;
  Expr expr;
  std::vector<Statement> body;
  bool operator==(const Condition &) const;
};

struct Form {
  uint16_t formId = 0;
  uint16_t title = 0;
  std::vector<Statement> body;
  bool operator==(const Form &) const;
};

// An opcode the decoder does not model, kept whole with its scope.
struct Unknown {
  std::vector<uint8_t> bytes;
  std::vector<Statement> body;
  bool operator==(const Unknown &) const;
};

struct Statement {
  std::variant<DefaultStore, VarStore, Form, Subtitle, Text, Ref, Action, OneOf, Numeric, CheckBox, DateTime, Label,
               Condition, Unknown>
      node;
  bool operator==(const Statement &) const = default;
};

inline bool Condition::operator==(const Condition &o) const {
  return kind == o.kind && expr == o.expr && body == o.body;
}
inline bool Form::operator==(const Form &o) const {
  return formId == o.formId && title == o.title && body == o.body;
}
inline bool Unknown::operator==(const Unknown &o) const { return bytes == o.bytes && body == o.body; }

struct FormSet {
  Guid guid;
  uint16_t title = 0;
  uint16_t help = 0;
  std::vector<Guid> classGuids;
  std::optional<uint16_t> classValue;     // the class GUID opcode, if present
  std::optional<uint16_t> subclassValue;  // the subclass GUID opcode, if present
  std::vector<Statement> body;            // default stores, variable stores, forms

  bool operator==(const FormSet &) const = default;
};

}  // namespace setupcc::model
