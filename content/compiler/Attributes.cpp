#include "content/compiler/Attributes.h"

#include <map>

namespace setupcc {

namespace {

using K = AttributeKind;

// The attributes of every statement keyword.
const std::map<std::string, std::vector<AttributeRule>> kRules = {
    {"guid", {{"value", K::GuidRef, true}}},
    {"varstore", {{"varid", K::Number, true}, {"size", K::Number, true}, {"guid", K::GuidRef, true}}},
    {"formset",
     {{"guid", K::GuidRef, true},
      {"title", K::StringId, true},
      {"help", K::StringId, true},
      {"classguid", K::GuidList, false},
      {"class", K::Number, false},
      {"subclass", K::Number, false}}},
    {"defaultstore", {{"prompt", K::StringId, true}, {"attribute", K::Number, true}}},
    {"form", {{"formid", K::Number, true}, {"title", K::StringId, true}}},
    {"subtitle", {{"text", K::StringId, true}, {"help", K::StringId, true}, {"flags", K::Flags, false}}},
    {"text", {{"prompt", K::StringId, true}, {"help", K::StringId, true}, {"text", K::StringId, false}}},
    {"goto",
     {{"prompt", K::StringId, true},
      {"help", K::StringId, true},
      {"questionid", K::Number, true},
      {"flags", K::Flags, false}}},
    {"action",
     {{"questionid", K::Number, true},
      {"prompt", K::StringId, true},
      {"help", K::StringId, true},
      {"flags", K::Flags, false},
      {"config", K::StringId, false}}},
    {"oneof",
     {{"questionid", K::Number, true},
      {"varid", K::Storage, true},
      {"prompt", K::StringId, true},
      {"help", K::StringId, true},
      {"flags", K::Flags, false},
      {"minimum", K::Number, false},
      {"maximum", K::Number, false},
      {"step", K::Number, false}}},
    {"option", {{"text", K::StringId, true}, {"value", K::Number, true}, {"flags", K::Flags, false}}},
    {"checkbox",
     {{"questionid", K::Number, true},
      {"varid", K::Storage, true},
      {"prompt", K::StringId, true},
      {"help", K::StringId, true},
      {"flags", K::Flags, false}}},
    {"numeric",
     {{"questionid", K::Number, true},
      {"varid", K::Storage, true},
      {"prompt", K::StringId, true},
      {"help", K::StringId, true},
      {"flags", K::Flags, false},
      {"minimum", K::Number, true},
      {"maximum", K::Number, true},
      {"step", K::Number, false}}},
    {"mirror", {{"questionid", K::Number, true}, {"varid", K::Storage, true}}},
    {"date",
     {{"questionid", K::Number, true},
      {"prompt", K::StringId, true},
      {"help", K::StringId, true},
      {"flags", K::Flags, false}}},
    {"time",
     {{"questionid", K::Number, true},
      {"prompt", K::StringId, true},
      {"help", K::StringId, true},
      {"flags", K::Flags, false}}},
    {"default", {{"defaultstore", K::Name, false}}},
    {"label", {}},
    {"suppressif", {}},
    {"grayoutif", {}},
    {"disableif", {}},
};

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

bool Fits(AttributeKind kind, const syntax::Value &value) {
  using V = syntax::ValueKind;
  switch (kind) {
    case K::StringId: return value.kind == V::Identifier || value.kind == V::Number;
    case K::Number: return value.kind == V::Number;
    case K::GuidRef: return IsGuidValue(value);
    case K::GuidList:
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

const std::vector<AttributeRule> *RulesFor(const std::string &keyword) {
  auto found = kRules.find(keyword);
  return found == kRules.end() ? nullptr : &found->second;
}

Attributes::Attributes(const syntax::Statement &statement, const std::vector<AttributeRule> &rules,
                       Reporter &reporter) {
  for (const syntax::Attribute &attribute : statement.attributes) {
    const AttributeRule *rule = nullptr;
    for (const AttributeRule &candidate : rules) {
      if (attribute.key.text == candidate.key) rule = &candidate;
    }
    if (rule == nullptr) {
      reporter.Report(Diag::UnknownAttribute, attribute.key.location, {attribute.key.text, statement.keyword.text});
      ok_ = false;
    } else if (Get(rule->key) != nullptr) {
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
      given = given || attribute.key.text == rule.key;
    }
    if (rule.required && !given) {
      reporter.Report(Diag::MissingAttribute, statement.keyword.location, {statement.keyword.text, rule.key});
      ok_ = false;
    }
  }
}

const syntax::Value *Attributes::Get(const char *key) const {
  for (const auto &[name, value] : values_) {
    if (name == key) return value;
  }
  return nullptr;
}

}  // namespace setupcc
