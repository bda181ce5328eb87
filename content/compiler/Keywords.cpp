/*
 * Maps keywords to their spellings and block closers through one table. Finding a keyword by its
 * spelling searches the rows, while going from a keyword to its row is a plain index by enum
 * value. Both directions read the same rows, so a spelling is changed in one place.
 */
#include "content/compiler/Keywords.h"

namespace setupcc {

namespace {

struct KeywordRow {
  Keyword keyword;
  const char *spelling;
  const char *closer;  // null: the statement opens no block
};

constexpr KeywordRow kKeywords[] = {
    {Keyword::Guid, "guid", nullptr},
    {Keyword::VarStore, "varstore", nullptr},
    {Keyword::DefaultStore, "defaultstore", nullptr},
    {Keyword::FormSet, "formset", "endformset"},
    {Keyword::Form, "form", "endform"},
    {Keyword::Subtitle, "subtitle", nullptr},
    {Keyword::Text, "text", nullptr},
    {Keyword::Goto, "goto", nullptr},
    {Keyword::Action, "action", "endaction"},
    {Keyword::OneOf, "oneof", "endoneof"},
    {Keyword::Option, "option", nullptr},
    {Keyword::CheckBox, "checkbox", "endcheckbox"},
    {Keyword::Numeric, "numeric", "endnumeric"},
    {Keyword::Mirror, "mirror", nullptr},
    {Keyword::Date, "date", "enddate"},
    {Keyword::Time, "time", "endtime"},
    {Keyword::Default, "default", nullptr},
    {Keyword::Label, "label", nullptr},
    {Keyword::SuppressIf, "suppressif", "endif"},
    {Keyword::GrayOutIf, "grayoutif", "endif"},
    {Keyword::DisableIf, "disableif", "endif"},
};
// RowOf depends on this: with two rows swapped, it would return the spelling and closer of another
// keyword.
static_assert(RowsInKeywordOrder(kKeywords), "one row per keyword, in the order of the enum");

const KeywordRow &RowOf(Keyword keyword) { return kKeywords[static_cast<size_t>(keyword)]; }

}  // namespace

// The match is exact and case-sensitive. Closers such as "endform" are not found here;
// IsCloserWord knows those.
std::optional<Keyword> FindKeyword(std::string_view spelling) {
  for (const KeywordRow &row : kKeywords) {
    if (spelling == row.spelling) return row.keyword;
  }
  return std::nullopt;
}

const char *KeywordSpelling(Keyword keyword) { return RowOf(keyword).spelling; }

const char *KeywordCloser(Keyword keyword) { return RowOf(keyword).closer; }

// Answers just yes or no, because a closer need not name one keyword: "endif" closes all three
// conditions.
bool IsCloserWord(std::string_view word) {
  for (const KeywordRow &row : kKeywords) {
    if (row.closer != nullptr && word == row.closer) return true;
  }
  return false;
}

bool IsCondition(Keyword keyword) {
  return keyword == Keyword::SuppressIf || keyword == Keyword::GrayOutIf || keyword == Keyword::DisableIf;
}

}  // namespace setupcc
