// Comparing the lines of a FormLister listing with expected lines.
//
// An expected line may hold "<*>" where the listing shows a quoted text
// that the test does not fix (a text written for this product rather than
// one of the quoted texts); it matches one quoted string. Blank lines are
// cosmetic and are left out of a comparison, whatever guards them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "FormListing.h"

namespace content_test {

inline const char *const kAnyText = "<*>";

// The form set of a generated block, decoded once per test program, and
// its listing.
struct DecodedListing {
  explicit DecodedListing(const UINT8 *block) {
    std::optional<model::FormSet> decoded = DecodedFormSet(block);
    EXPECT_TRUE(decoded.has_value());
    formSet = decoded.value_or(model::FormSet{});
    lister.emplace(formSet);
  }
  model::FormSet formSet;
  std::optional<FormLister> lister;
};

inline std::string Hide(const std::string &condition) { return "hide " + condition; }
inline std::string Gray(const std::string &condition) { return "gray " + condition; }

// True when the line equals the pattern, each "<*>" standing for one
// quoted text.
inline bool LineMatches(const std::string &line, const std::string &pattern) {
  size_t wild = pattern.find(kAnyText);
  if (wild == std::string::npos) return line == pattern;
  std::string head = pattern.substr(0, wild);
  if (line.compare(0, head.size(), head) != 0) return false;
  size_t at = head.size();
  if (at >= line.size() || line[at] != '"') return false;
  size_t close = line.find('"', at + 1);
  if (close == std::string::npos) return false;
  return LineMatches(line.substr(close + 1), pattern.substr(wild + std::string(kAnyText).size()));
}

inline std::vector<std::string> WithoutBlankLines(const std::vector<std::string> &lines) {
  std::vector<std::string> kept;
  for (const std::string &line : lines) {
    if (line != "subtitle \"\"" && line.rfind("subtitle \"\" | ", 0) != 0) kept.push_back(line);
  }
  return kept;
}

// Every line in order; reports each line that differs with its index.
inline void ExpectLines(const std::vector<std::string> &actual, const std::vector<std::string> &expected) {
  size_t common = std::min(actual.size(), expected.size());
  for (size_t i = 0; i < common; ++i) {
    EXPECT_TRUE(LineMatches(actual[i], expected[i])) << "line " << i << "\n  actual:   " << actual[i]
                                                     << "\n  expected: " << expected[i];
  }
  for (size_t i = common; i < actual.size(); ++i) ADD_FAILURE() << "extra line " << i << ": " << actual[i];
  for (size_t i = common; i < expected.size(); ++i) ADD_FAILURE() << "missing line " << i << ": " << expected[i];
}

// The line of a TEXT statement whose prompt is the given string id.
inline std::string TextLine(uint16_t prompt) {
  const auto &texts = EnglishTexts();
  auto found = texts.find(prompt);
  std::string text = found == texts.end() ? "<string " + std::to_string(prompt) + ">"
                                          : "\"" + emu::Utf8FromUcs2(found->second) + "\"";
  return "text " + text;
}

// Appends the item's own conditions to a line.
inline std::string Guarded(std::string line, std::initializer_list<std::string> guards) {
  for (const std::string &guard : guards) line += " | " + guard;
  return line;
}

// Every item of a list under one more, outer condition.
inline std::vector<std::string> Under(const std::string &guard, std::vector<std::string> lines) {
  for (std::string &line : lines) {
    size_t own = line.find(" | ");
    line.insert(own == std::string::npos ? line.size() : own, " | " + guard);
  }
  return lines;
}

// Every item of a form set with the form it stands in and the conditions
// around it, outer first (a form that stands inside a condition passes
// that condition on to its items).
struct PlacedItem {
  const model::Statement *statement = nullptr;
  uint16_t formId = 0;
  std::vector<const model::Condition *> conditions;
};

inline void CollectItems(const std::vector<model::Statement> &body, uint16_t formId,
                         std::vector<const model::Condition *> &conditions, std::vector<PlacedItem> &out) {
  for (const model::Statement &statement : body) {
    if (const auto *form = std::get_if<model::Form>(&statement.node)) {
      CollectItems(form->body, form->formId, conditions, out);
    } else if (const auto *condition = std::get_if<model::Condition>(&statement.node)) {
      conditions.push_back(condition);
      CollectItems(condition->body, formId, conditions, out);
      conditions.pop_back();
    } else if (formId != 0) {
      out.push_back(PlacedItem{&statement, formId, conditions});
    }
  }
}

inline std::vector<PlacedItem> ItemsOf(const model::FormSet &formSet) {
  std::vector<PlacedItem> items;
  std::vector<const model::Condition *> conditions;
  CollectItems(formSet.body, 0, conditions, items);
  return items;
}

// The question header of an item, or null for a statement.
inline const model::QuestionHeader *QuestionOf(const model::Statement &statement) {
  return std::visit(
      [](const auto &node) -> const model::QuestionHeader * {
        using T = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<T, model::Ref> || std::is_same_v<T, model::Action> ||
                      std::is_same_v<T, model::CheckBox> || std::is_same_v<T, model::DateTime>) {
          return &node.question;
        } else if constexpr (std::is_same_v<T, model::OneOf> || std::is_same_v<T, model::Numeric>) {
          return &node.range.question;
        } else {
          return nullptr;
        }
      },
      statement.node);
}

}  // namespace content_test
