// The syntax tree of a form source: what the parser read, with names still
// unresolved and every element's place in the source.
//
// Statements share one shape: a keyword, an optional head value right after
// it (the target of 'goto', the number of 'label', the name of 'varstore'),
// a list of key = value attributes, an optional condition (for suppressif,
// grayoutif and disableif) and, for statements that open a block, the
// statements up to the block's end keyword. What each keyword accepts is
// checked after parsing, from tables.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/compiler/Guid.h"
#include "content/compiler/Keywords.h"
#include "content/compiler/Source.h"

namespace setupcc::syntax {

struct Name {
  std::string text;
  SourceLocation location;
};

// Store[offset] or Store[first..last]: bytes of a variable store.
struct StorageRef {
  Name store;
  uint64_t first = 0;
  uint64_t last = 0;
};

struct DateValue {
  uint64_t year = 0, month = 0, day = 0;
};

struct TimeValue {
  uint64_t hour = 0, minute = 0, second = 0;
};

enum class ValueKind { Number, Identifier, String, Guid, Storage, Flags, Date, Time };

struct Value {
  ValueKind kind = ValueKind::Number;
  SourceLocation location;
  uint64_t number = 0;
  std::string text;            // Identifier (also STRING_TOKEN(x)), String
  Guid guid;
  StorageRef storage;
  std::vector<Value> flags;    // Flags: the alternatives of a | b | c
  DateValue date;
  TimeValue time;
};

struct Attribute {
  Name key;
  Value value;
};

// A condition: ideqval tests combined with AND, OR, NOT, and TRUE / FALSE.
struct Expr {
  enum class Kind { EqIdVal, And, Or, Not, True, False };
  Kind kind = Kind::True;
  SourceLocation location;
  // EqIdVal: the tested question, by the storage it is bound to or by id.
  bool byQuestionId = false;
  StorageRef storage;
  uint64_t questionId = 0;
  uint64_t value = 0;
  std::vector<Expr> operands;
};

struct Statement {
  Keyword kind = Keyword::Label;  // what `keyword` spells
  Name keyword;
  std::optional<Value> head;
  std::vector<Attribute> attributes;
  std::optional<Expr> condition;
  std::vector<Statement> body;
  bool opensBlock = false;
  bool broken = false;  // its header did not parse; it was reported and is not checked
};

struct File {
  const SourceFile *source = nullptr;
  std::vector<Statement> statements;  // file level: guid, varstore, formset
};

}  // namespace setupcc::syntax
