// Strings: the definitions read from a language's source file, and the
// string package that holds one language.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "content/compiler/Source.h"

namespace setupcc {

struct StringDefinition {
  uint16_t id = 0;
  std::string name;
  std::u16string text;
  SourceLocation location;      // the id
  SourceLocation textLocation;  // the opening quote of the text
};

// One language's source file.
struct StringSource {
  std::string language;  // "en-US"
  SourceLocation location;
  std::vector<StringDefinition> strings;  // in increasing id order
};

// One language's string package, as encoded: every defined id and its text.
struct StringPackage {
  std::string language;
  uint16_t languageName = 1;
  std::map<uint16_t, std::u16string> strings;

  bool operator==(const StringPackage &) const = default;
};

StringPackage ToPackage(const StringSource &source);

}  // namespace setupcc
