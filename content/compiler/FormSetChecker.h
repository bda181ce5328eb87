// The checker of one form set; its steps are spread over the Check*.cpp
// files. Internal to the compiler.
#pragma once

#include <map>
#include <tuple>

#include "content/compiler/Attributes.h"
#include "content/compiler/Checker.h"
#include "content/compiler/Flags.h"

namespace setupcc {

// Bytes of a variable store that a question is bound to.
struct BoundStorage {
  // Goes with the model's varStoreId; two bytes wide, like offset, to match the question header
  // fields.
  uint16_t storeId = 0;
  uint16_t offset = 0;
  uint8_t width = 0;
  // Built in the order of the key of bindings_. Width is part of it and the comparison is exact,
  // so store 1, offset 4 with width 1 and the same offset with width 2 are two different keys.
  auto Key() const { return std::make_tuple(storeId, offset, width); }
};

// Where a statement stands: directly in the form set, in a condition of
// the form set (which may hold forms), or in a form.
enum class Where { FormSetBody, FormSetCondition, FormBody };

// Holds the state of one form set: the maps start empty with the object and fill as statements are
// checked. The declarations, the string names and the reporter are kept as references, so all
// three must outlive the checker.
class FormSetChecker {
 public:
  FormSetChecker(const Declarations &declarations, const StringNames &strings, Reporter &reporter)
      : declarations_(declarations), strings_(strings), reporter_(reporter) {}

  // The result is optional, so a caller has to test it before use.
  std::optional<model::FormSet> Run(const syntax::Statement &formset);

 private:
  // Declarations and the first pass over the questions.
  void CollectDeclarations(const std::vector<syntax::Statement> &body);
  void UseStore(const syntax::Statement &statement);
  void DeclareDefaultStore(const syntax::Statement &statement);
  void CollectQuestions(const std::vector<syntax::Statement> &body);

  // Statements.
  void LowerItems(const std::vector<syntax::Statement> &items, Where where, bool inDisableTrue,
                  std::vector<model::Statement> &out);
  void LowerItem(const syntax::Statement &item, Where where, bool inDisableTrue, std::vector<model::Statement> &out);
  model::Form LowerForm(const syntax::Statement &statement, const Attributes &attributes);
  // The condition comes back by value with its own body of statements, so nested conditions form a
  // tree rather than a flat list.
  model::Condition LowerCondition(const syntax::Statement &statement, Where where, bool inDisableTrue);
  std::optional<model::Statement> LowerSimple(const syntax::Statement &statement, const Attributes &attributes,
                                              bool inDisableTrue);

  // Questions (CheckQuestions.cpp).
  model::QuestionHeader Question(const Attributes &attributes, uint8_t flags, const BoundStorage *storage);
  model::Subtitle LowerSubtitle(const syntax::Statement &statement, const Attributes &attributes);
  model::Text LowerText(const Attributes &attributes);
  model::Ref LowerGoto(const syntax::Statement &statement, const Attributes &attributes);
  model::Action LowerAction(const syntax::Statement &statement, const Attributes &attributes);
  model::OneOf LowerOneOf(const syntax::Statement &statement, const Attributes &attributes);
  model::Numeric LowerNumeric(const syntax::Statement &statement, const Attributes &attributes);
  // The model has no mirror statement, so a mirror comes out as a numeric and can't be told apart
  // by its type later.
  model::Numeric LowerMirror(const syntax::Statement &statement, const Attributes &attributes, bool inDisableTrue);
  model::CheckBox LowerCheckBox(const syntax::Statement &statement, const Attributes &attributes);
  // Date and time share one model type; its isTime member tells them apart.
  model::DateTime LowerDateTime(const syntax::Statement &statement, const Attributes &attributes);
  model::Label LowerLabel(const syntax::Statement &statement);
  std::optional<model::Option> LowerOption(const syntax::Statement &statement, uint8_t width);
  // The range is a pointer because, of the questions that hold defaults, just one-of and numeric
  // have a Ranged in the model; checkbox, date and time have none to pass.
  std::optional<model::Default> LowerDefault(const syntax::Statement &statement, uint8_t type, uint8_t width,
                                             const model::Ranged *range);
  std::vector<model::Default> LowerDefaults(const syntax::Statement &parent, uint8_t type, uint8_t width,
                                            const model::Ranged *range);
  // The model packs a date into one number: 15 March 2024 is 0x07E8030F, with the year 0x07E8
  // above the month 03 and the day 0F.
  std::optional<uint64_t> DateValue(const syntax::Value &value);
  // Packed in the model like a date: 13:45:30 is 0x0D2D1E.
  std::optional<uint64_t> TimeValue(const syntax::Value &value);
  std::optional<uint64_t> NumberValue(const syntax::Value &value, uint8_t type, uint8_t width,
                                      const model::Ranged *range);
  void CheckRange(const syntax::Statement &statement, const model::Ranged &range);

  // Conditions (CheckExpressions.cpp).
  model::Expr LowerExpr(const syntax::Expr &expr);
  model::Expr LowerTest(const syntax::Expr &expr);

  // Values.
  uint16_t StringId(const syntax::Value *value);
  uint64_t Number(const syntax::Value *value, uint8_t bytes, uint64_t absent = 0);
  Guid GuidOf(const syntax::Value &value);
  std::optional<BoundStorage> Storage(const syntax::StorageRef &ref, bool report);
  FlagBits Flags(const Attributes &attributes, Keyword keyword);
  void NotAllowed(const syntax::Statement &statement, const char *where);

  const Declarations &declarations_;
  const StringNames &strings_;
  Reporter &reporter_;

  // The pointers don't own their stores, so the stores they point to must stay in place while the
  // checker runs.
  std::map<std::string, const model::VarStore *> stores_;  // used by this form set
  std::map<uint16_t, std::string> storeIds_;
  struct DefaultStoreEntry {
    uint16_t id;
    SourceLocation declaredAt;
  };
  std::map<std::string, DefaultStoreEntry> defaultStores_;
  // Holds one entry for each exact key. Ranges that merely overlap, such as offset 4 with width 2
  // and offset 5 with width 1, have different keys.
  std::map<std::tuple<uint16_t, uint16_t, uint8_t>, uint16_t> bindings_;  // first question on each storage
  // The key is wider than the 16-bit ids of the model, so an oversized number such as 0x10001
  // stays distinct from 1.
  std::map<uint64_t, SourceLocation> questions_;
  std::map<uint64_t, SourceLocation> forms_;
  // A list and not a map, so that several gotos to the same form each keep their own location.
  std::vector<std::pair<uint64_t, SourceLocation>> gotoTargets_;
  bool formSeen_ = false;
};

}  // namespace setupcc
