// The statement keywords of the form sources, mapped once to an enum. The
// parser resolves each statement's keyword here; every later step works
// on the enum, and the tables of attributes and flags are indexed by it,
// so a keyword without its rules does not compile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace setupcc {

enum class Keyword : uint8_t {
  Guid,
  VarStore,
  DefaultStore,
  FormSet,
  Form,
  Subtitle,
  Text,
  Goto,
  Action,
  OneOf,
  Option,
  CheckBox,
  Numeric,
  Mirror,
  Date,
  Time,
  Default,
  Label,
  SuppressIf,
  GrayOutIf,
  DisableIf,
};
inline constexpr size_t kKeywordCount = static_cast<size_t>(Keyword::DisableIf) + 1;

// The keyword that a statement starts with; nothing for any other word.
std::optional<Keyword> FindKeyword(std::string_view spelling);

// "oneof"
const char *KeywordSpelling(Keyword keyword);

// The keyword that closes the block a statement opens ("endoneof"); null
// for a statement that opens no block.
const char *KeywordCloser(Keyword keyword);

// True for a word that closes some block.
bool IsCloserWord(std::string_view word);

// suppressif, grayoutif and disableif.
bool IsCondition(Keyword keyword);

// Tables indexed by Keyword keep each row's keyword; true when row i holds
// keyword i, for a static_assert on the table.
template <typename Row, size_t N>
constexpr bool RowsInKeywordOrder(const Row (&rows)[N]) {
  if (N != kKeywordCount) return false;
  for (size_t i = 0; i < N; ++i) {
    if (static_cast<size_t>(rows[i].keyword) != i) return false;
  }
  return true;
}

}  // namespace setupcc
