// The attributes that each statement takes, and checked access to them.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "content/compiler/Diagnostics.h"
#include "content/compiler/Syntax.h"

namespace setupcc {

enum class AttributeKind {
  StringId,   // a string name, or 0 for no string
  Number,
  GuidRef,    // a GUID name or a GUID literal
  GuidList,   // one or more of those, joined by |
  Storage,    // Store[n] or Store[n..m]
  Flags,      // flag names or numbers joined by |
  Name,       // a plain name (a default store, for example)
};

struct AttributeRule {
  const char *key;
  AttributeKind kind;
  bool required;
};

// The checked attributes of one statement, by the rules of its keyword.
// Construction reports unknown,
// repeated, missing and ill-typed attributes; the getters then return the
// value of a key or null when it is absent or was rejected.
class Attributes {
 public:
  Attributes(const syntax::Statement &statement, Reporter &reporter);

  const syntax::Value *Get(const char *key) const;
  bool ok() const { return ok_; }

 private:
  std::vector<std::pair<std::string, const syntax::Value *>> values_;
  bool ok_ = true;
};

// The attribute rules of a statement keyword (empty for a keyword that
// takes none).
std::span<const AttributeRule> RulesFor(Keyword keyword);

}  // namespace setupcc
