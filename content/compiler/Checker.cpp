/*
 * Turns the syntax tree of a form set into its model and reports broken rules on the way. Named
 * GUIDs and variable stores that stand outside form sets are gathered first, and a checker then
 * works through one form set against them. It records the stores in use, then the question ids,
 * and then lowers the statements recursively into nested model bodies. A string, number or GUID
 * that cannot be resolved is reported and replaced by zero, so one run can find several errors.
 * The model is handed out only if the reporter's count has not risen.
 */
#include "content/compiler/Checker.h"

#include "content/compiler/FormSetChecker.h"

namespace setupcc {

namespace {

// Two bits count from 0 to 3, so a fourth GUID could not be expressed.
constexpr size_t kMaxClassGuids = 3;   // two bits of the form set's flags
// 2 + 16 + 2 + 2 bytes; the name and its closing zero come on top, see AddStore.
constexpr size_t kVarStoreFixedBytes = 22;  // header, GUID, id, size
constexpr size_t kMaxOpcodeLength = 127;

// Every keyword but the two named ends up as SuppressIf, so a new kind of condition needs a case
// of its own here.
model::Condition::Kind ConditionKind(Keyword keyword) {
  switch (keyword) {
    case Keyword::GrayOutIf: return model::Condition::Kind::GrayOutIf;
    case Keyword::DisableIf: return model::Condition::Kind::DisableIf;
    default: return model::Condition::Kind::SuppressIf;
  }
}

// Reads the syntax tree directly and reports nothing, which suits the collecting passes. An
// attribute with the right key but another kind of value is passed over, so callers can read the
// matching member of the value without a further test.
const syntax::Value *RawAttribute(const syntax::Statement &statement, const char *key, syntax::ValueKind kind) {
  for (const syntax::Attribute &attribute : statement.attributes) {
    if (attribute.key.text == key && attribute.value.kind == kind) return &attribute.value;
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
StringNames::StringNames(const StringSource &base) {
  // If a name is defined twice, the later definition's id replaces the earlier one.
  for (const StringDefinition &definition : base.strings) ids_[definition.name] = definition.id;
}

std::optional<uint16_t> StringNames::Find(const std::string &name) const {
  auto found = ids_.find(name);
  if (found == ids_.end()) return std::nullopt;
  return found->second;
}

// ---------------------------------------------------------------------------
void Declarations::Add(const syntax::File &file, Reporter &reporter) {
  // Entries take effect in source order: a store that names a GUID finds it only if the GUID was
  // added before, in this file or in an earlier call. Form sets are passed over without a report,
  // as the caller deals with them.
  for (const syntax::Statement &statement : file.statements) {
    if (statement.broken) continue;
    if (statement.kind == Keyword::Guid) {
      AddGuid(statement, reporter);
    } else if (statement.kind == Keyword::VarStore) {
      AddStore(statement, reporter);
    } else if (statement.kind != Keyword::FormSet) {
      reporter.Report(Diag::NotAllowedHere, statement.keyword.location, {statement.keyword.text, "outside a form set"});
    }
  }
}

// GUIDs and stores share this one table, so a GUID and a store cannot have the same name. emplace
// leaves an existing entry alone, so the note points to the first declaration even after several
// repeats.
bool Declarations::Claim(const syntax::Name &name, Reporter &reporter) {
  auto [first, inserted] = declaredAt_.emplace(name.text, name.location);
  if (!inserted) {
    reporter.Report(Diag::Redeclared, name.location, {name.text})
        .AddNote(Diag::FirstDeclaredHere, first->second, {name.text});
  }
  return inserted;
}

void Declarations::AddGuid(const syntax::Statement &statement, Reporter &reporter) {
  Attributes attributes(statement, reporter);
  const syntax::Value *value = attributes.Get("value");
  if (!statement.head || value == nullptr || value->kind != syntax::ValueKind::Guid) return;
  syntax::Name name{statement.head->text, statement.head->location};
  if (Claim(name, reporter)) guids_[name.text] = value->guid;
}

void Declarations::AddStore(const syntax::Statement &statement, Reporter &reporter) {
  if (!statement.head || statement.head->kind != syntax::ValueKind::Identifier) {
    reporter.Report(Diag::HeadValueMissing, statement.keyword.location, {"varstore", "the store's name"});
    return;
  }
  syntax::Name name{statement.head->text, statement.head->location};
  // A varstore without attributes is the form that puts a declared store to use, which belongs
  // inside a form set; with attributes it is a declaration.
  if (statement.attributes.empty()) {
    reporter.Report(Diag::VarStoreUseOutsideFormSet, name.location, {name.text});
    return;
  }
  Attributes attributes(statement, reporter);
  // The three values below are dereferenced without a null test, so this return must stay ahead of
  // them.
  if (!attributes.ok()) return;
  const syntax::Value *id = attributes.Get("varid");
  const syntax::Value *size = attributes.Get("size");
  const syntax::Value *guid = attributes.Get("guid");
  // Collects failures instead of returning at the first, so that a wrong id, GUID and name length
  // are all reported in one run.
  bool ok = true;
  for (const syntax::Value *number : {id, size}) {
    // 65535 still fits the two bytes, 65536 does not. The narrowing casts at the end rely on this
    // test.
    if (number->number > 0xFFFF) {
      reporter.Report(Diag::ValueTooWide, number->location, {std::to_string(number->number), "2"});
      ok = false;
    }
  }
  model::VarStore store;
  if (guid->kind == syntax::ValueKind::Guid) {
    store.guid = guid->guid;
  } else if (const Guid *named = FindGuid(guid->text)) {
    store.guid = *named;
  } else {
    reporter.Report(Diag::UnknownGuid, guid->location, {guid->text});
    ok = false;
  }
  // The 1 is the name's closing zero. A name of 104 characters gives 22 + 104 + 1 = 127 and just
  // fits; one of 105 gives 128 and is refused.
  size_t opcodeLength = kVarStoreFixedBytes + name.text.size() + 1;
  if (opcodeLength > kMaxOpcodeLength) {
    reporter.Report(Diag::OpcodeTooLong, name.location, {name.text, std::to_string(opcodeLength)});
    ok = false;
  }
  // Claim stands first so that it runs even when ok is false: a repeated name is then reported
  // along with the other errors, and a faulty declaration still occupies its name.
  if (!Claim(name, reporter) || !ok) return;
  store.id = static_cast<uint16_t>(id->number);
  store.size = static_cast<uint16_t>(size->number);
  store.name = name.text;
  stores_[name.text] = store;
}

const Guid *Declarations::FindGuid(const std::string &name) const {
  auto found = guids_.find(name);
  return found == guids_.end() ? nullptr : &found->second;
}

// The pointer leads into the map and stays valid when more stores are added, but not beyond the
// life of this object. FormSetChecker keeps such pointers while it runs.
const model::VarStore *Declarations::FindStore(const std::string &name) const {
  auto found = stores_.find(name);
  return found == stores_.end() ? nullptr : &found->second;
}

// ---------------------------------------------------------------------------
std::optional<model::FormSet> CheckFormSet(const syntax::Statement &formset, const Declarations &declarations,
                                           const StringNames &strings, Reporter &reporter) {
  // A new checker for each call keeps question ids, form ids and used stores apart, so two form
  // sets may use the same numbers.
  return FormSetChecker(declarations, strings, reporter).Run(formset);
}

std::optional<model::FormSet> FormSetChecker::Run(const syntax::Statement &formset) {
  // The count is compared with its value at the end, so errors reported for earlier form sets do
  // not make this one fail.
  size_t errorsBefore = reporter_.Count();
  Attributes attributes(formset, reporter_);
  model::FormSet result;
  if (const syntax::Value *guid = attributes.Get("guid")) result.guid = GuidOf(*guid);
  result.title = StringId(attributes.Get("title"));
  result.help = StringId(attributes.Get("help"));
  if (const syntax::Value *classes = attributes.Get("classguid")) {
    // A single GUID is added here; a list arrives as a Flags value and is taken apart by the loop
    // below.
    if (classes->kind != syntax::ValueKind::Flags) {
      result.classGuids.push_back(GuidOf(*classes));
    }
    for (const syntax::Value &each : classes->flags) result.classGuids.push_back(GuidOf(each));
    if (result.classGuids.size() > kMaxClassGuids) {
      reporter_.Report(Diag::TooManyClassGuids, classes->location, {std::to_string(result.classGuids.size())});
    }
  }
  // Without the attribute the model keeps its own initial value, as Number is not called.
  if (const syntax::Value *value = attributes.Get("class")) result.classValue = static_cast<uint16_t>(Number(value, 2));
  if (const syntax::Value *value = attributes.Get("subclass")) {
    result.subclassValue = static_cast<uint16_t>(Number(value, 2));
  }
  // The order matters. Binding questions to storage needs the stores in use, and lowering needs
  // the questions, since a condition may test one that stands further down.
  CollectDeclarations(formset.body);
  CollectQuestions(formset.body);
  LowerItems(formset.body, Where::FormSetBody, false, result.body);
  // Checked after lowering, because LowerForm fills forms_ as it goes and a goto may name a form
  // that comes later.
  for (const auto &[target, location] : gotoTargets_) {
    if (forms_.count(target) == 0) reporter_.Report(Diag::UnknownForm, location, {Hex16(target)});
  }
  if (reporter_.Count() != errorsBefore) return std::nullopt;
  return result;
}

// ---------------------------------------------------------------------------
void FormSetChecker::CollectDeclarations(const std::vector<syntax::Statement> &body) {
  for (const syntax::Statement &statement : body) {
    if (statement.broken) continue;
    if (statement.kind == Keyword::VarStore) UseStore(statement);
    if (statement.kind == Keyword::DefaultStore) DeclareDefaultStore(statement);
  }
}

void FormSetChecker::UseStore(const syntax::Statement &statement) {
  if (!statement.head || statement.head->kind != syntax::ValueKind::Identifier) {
    reporter_.Report(Diag::HeadValueMissing, statement.keyword.location, {"varstore", "the store's name"});
    return;
  }
  const syntax::Value &name = *statement.head;
  if (!statement.attributes.empty()) {
    reporter_.Report(Diag::VarStoreDeclaredInFormSet, name.location, {name.text});
    return;
  }
  const model::VarStore *store = declarations_.FindStore(name.text);
  if (store == nullptr) {
    reporter_.Report(Diag::UnknownVarStore, name.location, {name.text});
    return;
  }
  // Has to come before the id test: a store used a second time would otherwise be reported as
  // clashing with its own id.
  if (stores_.count(name.text) != 0) {
    reporter_.Report(Diag::VarStoreUsedTwice, name.location, {name.text});
    return;
  }
  // Ids need to be unique only among the stores one form set uses, so two declared stores may
  // share an id as long as no form set takes both. The store that loses the clash does not enter
  // stores_ and counts as not used.
  auto [other, inserted] = storeIds_.emplace(store->id, name.text);
  if (!inserted) {
    reporter_.Report(Diag::DuplicateVarStoreId, name.location, {other->second, name.text, Hex16(store->id)});
    return;
  }
  stores_[name.text] = store;
}

void FormSetChecker::DeclareDefaultStore(const syntax::Statement &statement) {
  if (!statement.head || statement.head->kind != syntax::ValueKind::Identifier) {
    reporter_.Report(Diag::HeadValueMissing, statement.keyword.location, {"defaultstore", "the store's name"});
    return;
  }
  const syntax::Value &name = *statement.head;
  // A missing id counts as 0. The cast does not check the width, so 0x10001 would become 1 here;
  // LowerItem reads the attribute again through Number, which reports it.
  const syntax::Value *id = RawAttribute(statement, "attribute", syntax::ValueKind::Number);
  const uint16_t number = id != nullptr ? static_cast<uint16_t>(id->number) : 0;
  auto [first, inserted] = defaultStores_.emplace(name.text, DefaultStoreEntry{number, name.location});
  if (!inserted) {
    reporter_.Report(Diag::Redeclared, name.location, {name.text})
        .AddNote(Diag::FirstDeclaredHere, first->second.declaredAt, {name.text});
  }
}

// First pass: every question id, and the first question bound to each
// storage, so that conditions may test questions that stand later.
void FormSetChecker::CollectQuestions(const std::vector<syntax::Statement> &body) {
  // Goes down into every nested body, so questions inside forms and conditions are found in source
  // order.
  for (const syntax::Statement &statement : body) {
    if (statement.broken) continue;
    const syntax::Value *id = RawAttribute(statement, "questionid", syntax::ValueKind::Number);
    if (id != nullptr) {
      auto [first, inserted] = questions_.emplace(id->number, id->location);
      if (!inserted) {
        reporter_.Report(Diag::DuplicateQuestionId, id->location, {Hex16(id->number)})
            .AddNote(Diag::FirstUsedHere, first->second, {"question id " + Hex16(id->number)});
      }
      const syntax::Value *storage = RawAttribute(statement, "varid", syntax::ValueKind::Storage);
      // Storage is told not to report in this pass; a reference that cannot be resolved just adds
      // no binding.
      std::optional<BoundStorage> bound = storage != nullptr ? Storage(storage->storage, false) : std::nullopt;
      // emplace keeps the earlier entry: if questions 5 and 9 share a storage in that order, a
      // lookup by storage gives 5.
      if (bound) bindings_.emplace(bound->Key(), static_cast<uint16_t>(id->number));
    }
    CollectQuestions(statement.body);
  }
}

// ---------------------------------------------------------------------------
void FormSetChecker::LowerItems(const std::vector<syntax::Statement> &items, Where where, bool inDisableTrue,
                                std::vector<model::Statement> &out) {
  for (const syntax::Statement &item : items) LowerItem(item, where, inDisableTrue, out);
}

void FormSetChecker::NotAllowed(const syntax::Statement &statement, const char *where) {
  reporter_.Report(Diag::NotAllowedHere, statement.keyword.location, {statement.keyword.text, where});
}

// Decides by keyword and place whether a statement is allowed, and appends at most one model
// statement to out. What is refused adds nothing, and its report makes Run drop the whole model.
void FormSetChecker::LowerItem(const syntax::Statement &item, Where where, bool inDisableTrue,
                               std::vector<model::Statement> &out) {
  const Keyword keyword = item.kind;
  bool inForm = where == Where::FormBody;
  if (item.broken) return;
  if (keyword == Keyword::FormSet || keyword == Keyword::Guid) return NotAllowed(item, "inside a form set");
  if (keyword == Keyword::Option || keyword == Keyword::Default) {
    return NotAllowed(item, "outside the question it belongs to");
  }
  if (keyword == Keyword::VarStore || keyword == Keyword::DefaultStore) {
    if (where != Where::FormSetBody) return NotAllowed(item, "inside a form or a condition");
    // LowerForm sets formSeen_, also for a form inside a condition, so declarations have to
    // precede the first form of either sort.
    if (formSeen_) {
      reporter_.Report(Diag::DeclarationAfterForm, item.keyword.location, {item.keyword.text});
      return;
    }
    if (keyword == Keyword::VarStore) {
      // UseStore has resolved the name already. If the store is missing here, that step has
      // reported why, so nothing is reported again.
      auto found = item.head ? stores_.find(item.head->text) : stores_.end();
      if (found != stores_.end() && item.attributes.empty()) out.push_back({*found->second});
    } else if (item.head) {
      Attributes attributes(item, reporter_);
      uint16_t id = static_cast<uint16_t>(Number(attributes.Get("attribute"), 2));
      out.push_back({model::DefaultStore{StringId(attributes.Get("prompt")), id}});
    }
    return;
  }
  if (item.condition || IsCondition(keyword)) {
    // Inside a condition at form set level, forms remain allowed, while declarations and questions
    // are refused. A condition within a form keeps FormBody, so its contents follow the form's
    // rules.
    Where inner = where == Where::FormSetBody ? Where::FormSetCondition : where;
    out.push_back({LowerCondition(item, inner, inDisableTrue)});
    return;
  }
  Attributes attributes(item, reporter_);
  if (keyword == Keyword::Form) {
    if (inForm) return NotAllowed(item, "inside a form");
    out.push_back({LowerForm(item, attributes)});
    return;
  }
  if (!inForm) return NotAllowed(item, "outside a form");
  if (std::optional<model::Statement> lowered = LowerSimple(item, attributes, inDisableTrue)) {
    out.push_back(std::move(*lowered));
  }
}

model::Form FormSetChecker::LowerForm(const syntax::Statement &statement, const Attributes &attributes) {
  formSeen_ = true;
  model::Form form;
  if (const syntax::Value *id = attributes.Get("formid")) {
    // A formid too wide for two bytes is reported and becomes 0 in the model, while forms_ is
    // given the number as written.
    form.formId = static_cast<uint16_t>(Number(id, 2));
    auto [first, inserted] = forms_.emplace(id->number, id->location);
    if (!inserted) {
      reporter_.Report(Diag::DuplicateFormId, id->location, {Hex16(id->number)})
          .AddNote(Diag::FirstUsedHere, first->second, {"form id " + Hex16(id->number)});
    }
  }
  form.title = StringId(attributes.Get("title"));
  LowerItems(statement.body, Where::FormBody, false, form.body);
  return form;
}

model::Condition FormSetChecker::LowerCondition(const syntax::Statement &statement, Where where,
                                                bool inDisableTrue) {
  model::Condition condition;
  condition.kind = ConditionKind(statement.kind);
  if (statement.condition) condition.expr = LowerExpr(*statement.condition);
  // Holds only if the whole lowered expression is the constant true. The flag is or-ed with the
  // one passed in, so a nested condition cannot clear it; LowerSimple hands it on to LowerMirror
  // alone.
  bool disablesAll =
      condition.kind == model::Condition::Kind::DisableIf && condition.expr.kind == model::Expr::Kind::True;
  LowerItems(statement.body, where, inDisableTrue || disablesAll, condition.body);
  return condition;
}

std::optional<model::Statement> FormSetChecker::LowerSimple(const syntax::Statement &statement,
                                                            const Attributes &attributes, bool inDisableTrue) {
  // There is no default case, so a compiler that checks switches over enums can point out a new
  // keyword that has no place here.
  switch (statement.kind) {
    case Keyword::Subtitle: return model::Statement{LowerSubtitle(statement, attributes)};
    case Keyword::Text: return model::Statement{LowerText(attributes)};
    case Keyword::Goto: return model::Statement{LowerGoto(statement, attributes)};
    case Keyword::Action: return model::Statement{LowerAction(statement, attributes)};
    case Keyword::OneOf: return model::Statement{LowerOneOf(statement, attributes)};
    case Keyword::Numeric: return model::Statement{LowerNumeric(statement, attributes)};
    case Keyword::Mirror: return model::Statement{LowerMirror(statement, attributes, inDisableTrue)};
    case Keyword::CheckBox: return model::Statement{LowerCheckBox(statement, attributes)};
    case Keyword::Date:
    case Keyword::Time: return model::Statement{LowerDateTime(statement, attributes)};
    case Keyword::Label: return model::Statement{LowerLabel(statement)};
    // LowerItem places these before it gets here; should one come, it is
    // refused, never lowered into something else.
    case Keyword::Guid:
    case Keyword::VarStore:
    case Keyword::DefaultStore:
    case Keyword::FormSet:
    case Keyword::Form:
    case Keyword::Option:
    case Keyword::Default:
    case Keyword::SuppressIf:
    case Keyword::GrayOutIf:
    case Keyword::DisableIf: break;
  }
  NotAllowed(statement, "inside a form");
  return std::nullopt;
}

// ---------------------------------------------------------------------------
uint16_t FormSetChecker::StringId(const syntax::Value *value) {
  if (value == nullptr) return 0;
  if (value->kind == syntax::ValueKind::Number) {
    if (value->number != 0) reporter_.Report(Diag::StringByNumber, value->location, {std::to_string(value->number)});
    return 0;
  }
  std::optional<uint16_t> id = strings_.Find(value->text);
  if (!id) reporter_.Report(Diag::UnknownString, value->location, {value->text});
  return id.value_or(0);
}

uint64_t FormSetChecker::Number(const syntax::Value *value, uint8_t bytes, uint64_t absent) {
  if (value == nullptr) return absent;
  // For 2 bytes this is (1 << 16) - 1 = 65535. Eight bytes need the separate case, because
  // shifting a 64-bit value by 64 is undefined.
  uint64_t limit = bytes >= 8 ? UINT64_MAX : (uint64_t{1} << (8 * bytes)) - 1;
  if (value->number > limit) {
    reporter_.Report(Diag::ValueTooWide, value->location, {std::to_string(value->number), std::to_string(bytes)});
    return 0;
  }
  return value->number;
}

Guid FormSetChecker::GuidOf(const syntax::Value &value) {
  if (value.kind == syntax::ValueKind::Guid) return value.guid;
  if (const Guid *named = declarations_.FindGuid(value.text)) return *named;
  // The zero GUID lets checking go on; the report keeps it from reaching a finished model.
  reporter_.Report(Diag::UnknownGuid, value.location, {value.text});
  return Guid{};
}

std::optional<BoundStorage> FormSetChecker::Storage(const syntax::StorageRef &ref, bool report) {
  const model::VarStore *store = declarations_.FindStore(ref.store.text);
  auto used = stores_.find(ref.store.text);
  std::optional<Diag> problem;
  // Tells a store that is declared nowhere from one that is declared but not put to use in this
  // form set.
  if (store == nullptr) {
    problem = Diag::UnknownVarStore;
  } else if (used == stores_.end()) {
    problem = Diag::VarStoreNotUsed;
  }
  if (problem) {
    if (report) reporter_.Report(*problem, ref.store.location, {ref.store.text});
    return std::nullopt;
  }
  // Both ends are inclusive, so 4 to 7 is 4 bytes wide. A reversed range is set to 0, which the
  // width test refuses, instead of wrapping round in the subtraction.
  uint64_t width = ref.last >= ref.first ? ref.last - ref.first + 1 : 0;
  if (width != 1 && width != 2 && width != 4 && width != 8) {
    if (report) {
      reporter_.Report(Diag::BadStorageWidth, ref.store.location,
                       {ref.store.text, std::to_string(width), "1, 2, 4 or 8"});
    }
    return std::nullopt;
  }
  // last is itself part of the range: a store of 8 bytes allows 7 but not 8. As the size fits two
  // bytes, the cast of first below loses nothing.
  if (ref.last >= store->size) {
    if (report) {
      reporter_.Report(Diag::StorageOutsideStore, ref.store.location,
                       {std::to_string(ref.first), std::to_string(ref.last), ref.store.text,
                        std::to_string(store->size)});
    }
    return std::nullopt;
  }
  return BoundStorage{store->id, static_cast<uint16_t>(ref.first), static_cast<uint8_t>(width)};
}

FlagBits FormSetChecker::Flags(const Attributes &attributes, Keyword keyword) {
  FlagBits bits;
  // The result of Get goes on untested, so the null of an absent attribute is left to
  // EvaluateFlags.
  EvaluateFlags(attributes.Get("flags"), keyword, reporter_, bits);
  return bits;
}

}  // namespace setupcc
