// The checking steps: resolve the names of the syntax tree (strings, GUIDs,
// variable stores, default stores, questions) and check the form sets'
// rules, giving each form set's model.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>

#include "content/compiler/Diagnostics.h"
#include "content/compiler/FormModel.h"
#include "content/compiler/StringModel.h"
#include "content/compiler/Syntax.h"

namespace setupcc {

// The names of the base language's strings.
class StringNames {
 public:
  explicit StringNames(const StringSource &base);
  std::optional<uint16_t> Find(const std::string &name) const;

 private:
  std::unordered_map<std::string, uint16_t> ids_;
};

// What the sources declare outside every form set: named GUIDs and the
// variable stores, each declared exactly once for all form sets.
class Declarations {
 public:
  void Add(const syntax::File &file, Reporter &reporter);

  const Guid *FindGuid(const std::string &name) const;
  const model::VarStore *FindStore(const std::string &name) const;

 private:
  void AddGuid(const syntax::Statement &statement, Reporter &reporter);
  void AddStore(const syntax::Statement &statement, Reporter &reporter);
  bool Claim(const syntax::Name &name, Reporter &reporter);

  std::unordered_map<std::string, Guid> guids_;
  std::unordered_map<std::string, model::VarStore> stores_;
  std::unordered_map<std::string, SourceLocation> declaredAt_;
};

// Checks one formset statement; the model when it holds no error.
std::optional<model::FormSet> CheckFormSet(const syntax::Statement &formset, const Declarations &declarations,
                                           const StringNames &strings, Reporter &reporter);

}  // namespace setupcc
