/*
 * Checks the attributes written on a statement against the rules of its keyword. RulesFor picks
 * the rule list from a table indexed by the keyword's enum value. The Attributes constructor goes
 * through the given attributes first, keeping those that fit, and then through the rules to find
 * required keys that were not given. Each problem is reported and clears ok_, and checking goes
 * on, so one pass shows them all. Accepted values are kept as pointers into the statement, which
 * must therefore outlive the Attributes object.
 */
#include "content/compiler/Attributes.h"


namespace setupcc {

namespace {

using K = AttributeKind;

// The attributes of every statement keyword, one row per keyword.
constexpr AttributeRule kGuidRules[] = {{"value", K::GuidRef, true}};
// Here varid is a plain number, while the question rules below use the same key for store bytes.
constexpr AttributeRule kVarStoreRules[] = {
    {"varid", K::Number, true}, {"size", K::Number, true}, {"guid", K::GuidRef, true}};
constexpr AttributeRule kFormSetRules[] = {
    {"guid", K::GuidRef, true},       {"title", K::StringId, true}, {"help", K::StringId, true},
    {"classguid", K::GuidList, false}, {"class", K::Number, false},  {"subclass", K::Number, false}};
constexpr AttributeRule kDefaultStoreRules[] = {{"prompt", K::StringId, true}, {"attribute", K::Number, true}};
constexpr AttributeRule kFormRules[] = {{"formid", K::Number, true}, {"title", K::StringId, true}};
constexpr AttributeRule kSubtitleRules[] = {
    {"text", K::StringId, true}, {"help", K::StringId, true}, {"flags", K::Flags, false}};
constexpr AttributeRule kTextRules[] = {
    {"prompt", K::StringId, true}, {"help", K::StringId, true}, {"text", K::StringId, false}};
// The target form has no key: LowerGoto reads it from the statement's head.
constexpr AttributeRule kGotoRules[] = {{"prompt", K::StringId, true},
                                        {"help", K::StringId, true},
                                        {"questionid", K::Number, true},
                                        {"flags", K::Flags, false}};
constexpr AttributeRule kActionRules[] = {{"questionid", K::Number, true},
                                          {"prompt", K::StringId, true},
                                          {"help", K::StringId, true},
                                          {"flags", K::Flags, false},
                                          {"config", K::StringId, false}};
// minimum and maximum may be left out, as LowerOneOf then takes them from the smallest and largest
// option value; a numeric has no options to derive them from and must give both.
constexpr AttributeRule kOneOfRules[] = {{"questionid", K::Number, true}, {"varid", K::Storage, true},
                                         {"prompt", K::StringId, true},   {"help", K::StringId, true},
                                         {"flags", K::Flags, false},      {"minimum", K::Number, false},
                                         {"maximum", K::Number, false},   {"step", K::Number, false}};
constexpr AttributeRule kOptionRules[] = {
    {"text", K::StringId, true}, {"value", K::Number, true}, {"flags", K::Flags, false}};
constexpr AttributeRule kCheckBoxRules[] = {{"questionid", K::Number, true},
                                            {"varid", K::Storage, true},
                                            {"prompt", K::StringId, true},
                                            {"help", K::StringId, true},
                                            {"flags", K::Flags, false}};
constexpr AttributeRule kNumericRules[] = {{"questionid", K::Number, true}, {"varid", K::Storage, true},
                                           {"prompt", K::StringId, true},   {"help", K::StringId, true},
                                           {"flags", K::Flags, false},      {"minimum", K::Number, true},
                                           {"maximum", K::Number, true},    {"step", K::Number, false}};
// A prompt, help or flags on a mirror is reported as an unknown attribute.
constexpr AttributeRule kMirrorRules[] = {{"questionid", K::Number, true}, {"varid", K::Storage, true}};
constexpr AttributeRule kDateTimeRules[] = {{"questionid", K::Number, true},
                                            {"prompt", K::StringId, true},
                                            {"help", K::StringId, true},
                                            {"flags", K::Flags, false}};
// The default's value is the statement's head, after the '=', and so has no rule here.
constexpr AttributeRule kDefaultRules[] = {{"defaultstore", K::Name, false}};

// The keyword is kept beside the rules so that the order of the rows can be checked; a lookup goes
// by position and does not read it.
struct KeywordRules {
  Keyword keyword;
  std::span<const AttributeRule> rules;
};

constexpr KeywordRules kRules[] = {
    {Keyword::Guid, kGuidRules},
    {Keyword::VarStore, kVarStoreRules},
    {Keyword::DefaultStore, kDefaultStoreRules},
    {Keyword::FormSet, kFormSetRules},
    {Keyword::Form, kFormRules},
    {Keyword::Subtitle, kSubtitleRules},
    {Keyword::Text, kTextRules},
    {Keyword::Goto, kGotoRules},
    {Keyword::Action, kActionRules},
    {Keyword::OneOf, kOneOfRules},
    {Keyword::Option, kOptionRules},
    {Keyword::CheckBox, kCheckBoxRules},
    {Keyword::Numeric, kNumericRules},
    {Keyword::Mirror, kMirrorRules},
    {Keyword::Date, kDateTimeRules},
    {Keyword::Time, kDateTimeRules},
    {Keyword::Default, kDefaultRules},
    {Keyword::Label, {}},
    {Keyword::SuppressIf, {}},
    {Keyword::GrayOutIf, {}},
    {Keyword::DisableIf, {}},
};
// RulesFor uses the enum value as the row index, so a row out of place would give a statement
// another keyword's rules.
static_assert(RowsInKeywordOrder(kRules), "one row of attribute rules per keyword, in the order of the enum");

const char *KindText(AttributeKind kind) {
  switch (kind) {
    case K::StringId: return "a string name (or 0 for none)";
    case K::Number: return "a number";
    case K::GuidRef: return "a GUID or a GUID's name";
    case K::GuidList: return "GUIDs or GUID names joined by '|'";
    case K::Storage: return "store bytes such as Store[3] or Store[0..1]";
    case K::Flags: return "flag names or numbers joined by '|'";
    case K::Name: return "a name";
  }
  return "?";
}

bool IsGuidValue(const syntax::Value &value) {
  return value.kind == syntax::ValueKind::Identifier || value.kind == syntax::ValueKind::Guid;
}

// Judges only the form of a value: whether a name is defined or a number is in range is not
// decided here.
bool Fits(AttributeKind kind, const syntax::Value &value) {
  using V = syntax::ValueKind;
  switch (kind) {
    case K::StringId: return value.kind == V::Identifier || value.kind == V::Number;
    case K::Number: return value.kind == V::Number;
    case K::GuidRef: return IsGuidValue(value);
    case K::GuidList:
      // A single GUID or name is not wrapped in a list, so it is tested directly.
      if (value.kind != V::Flags) return IsGuidValue(value);
      for (const syntax::Value &each : value.flags) {
        if (!IsGuidValue(each)) return false;
      }
      return true;
    case K::Storage: return value.kind == V::Storage;
    case K::Flags:
      if (value.kind != V::Flags) return value.kind == V::Identifier || value.kind == V::Number;
      for (const syntax::Value &each : value.flags) {
        if (each.kind != V::Identifier && each.kind != V::Number) return false;
      }
      return true;
    case K::Name: return value.kind == V::Identifier;
  }
  return false;
}

}  // namespace

std::span<const AttributeRule> RulesFor(Keyword keyword) { return kRules[static_cast<size_t>(keyword)].rules; }

Attributes::Attributes(const syntax::Statement &statement, Reporter &reporter) {
  const std::span<const AttributeRule> rules = RulesFor(statement.kind);
  for (const syntax::Attribute &attribute : statement.attributes) {
    const AttributeRule *rule = nullptr;
    for (const AttributeRule &candidate : rules) {
      // Keys do not repeat within a rule list, so at most one candidate matches.
      if (attribute.key.text == candidate.key) rule = &candidate;
    }
    if (rule == nullptr) {
      reporter.Report(Diag::UnknownAttribute, attribute.key.location, {attribute.key.text, statement.keyword.text});
      ok_ = false;
    } else if (Get(rule->key) != nullptr) {
      // Get knows only accepted values. With size = Foo, size = 4 the first is reported for its
      // kind and the second is accepted, not reported as a duplicate.
      reporter.Report(Diag::DuplicateAttribute, attribute.key.location, {attribute.key.text});
      ok_ = false;
    } else if (!Fits(rule->kind, attribute.value)) {
      reporter.Report(Diag::AttributeKind, attribute.value.location, {attribute.key.text, KindText(rule->kind)});
      ok_ = false;
    } else {
      values_.emplace_back(rule->key, &attribute.value);
    }
  }
  for (const AttributeRule &rule : rules) {
    bool given = false;
    for (const syntax::Attribute &attribute : statement.attributes) {
      // A rejected attribute counts as given, so a required key with a wrong value is reported
      // once and not as missing too.
      given = given || attribute.key.text == rule.key;
    }
    if (rule.required && !given) {
      reporter.Report(Diag::MissingAttribute, statement.keyword.location, {statement.keyword.text, rule.key});
      ok_ = false;
    }
  }
}

// Null stands for an absent key as well as for a rejected value; ok() is false in the second case.
const syntax::Value *Attributes::Get(const char *key) const {
  for (const auto &[name, value] : values_) {
    if (name == key) return value;
  }
  return nullptr;
}

}  // namespace setupcc
