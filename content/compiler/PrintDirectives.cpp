/*
 * Reduces a format text to the kinds of its argument-reading directives, so that two texts can be
 * compared as lists and a difference shown in a message.
 */
#include "content/compiler/PrintDirectives.h"

namespace setupcc {

namespace {

constexpr std::u16string_view kBetween = u"-+ ,lL0123456789.*";
constexpr std::u16string_view kConversions = u"duxXpcasSgtr";

bool OneOf(char16_t c, std::u16string_view set) { return set.find(c) != std::u16string_view::npos; }

}  // namespace

std::vector<std::string> PrintConversions(std::u16string_view text) {
  std::vector<std::string> kinds;
  size_t at = 0;
  while ((at = text.find(u'%', at)) != std::u16string_view::npos) {
    std::string kind;
    bool longArgument = false;
    for (++at; at < text.size() && OneOf(text[at], kBetween); ++at) {
      if (text[at] == u'*') kind += '*';
      if (text[at] == u'l' || text[at] == u'L') longArgument = true;
    }
    if (at < text.size() && OneOf(text[at], kConversions)) {
      char conversion = text[at] == u'S' ? 's' : static_cast<char>(text[at]);  // both print a UCS-2 string
      kind += std::string(longArgument ? "l" : "") + conversion;
    }
    // A '*' counts even if the closing character converts nothing: "%*%" gives "*".
    if (!kind.empty()) kinds.push_back(kind);
    // Stepping over it keeps the second '%' of "%%" from opening a directive. At the end of the
    // text this goes one past the size, where find returns npos.
    ++at;  // the closing character, converted or printed
  }
  return kinds;
}

std::string DescribeConversions(const std::vector<std::string> &kinds) {
  if (kinds.empty()) return "nothing";
  std::string text;
  for (const std::string &kind : kinds) text += (text.empty() ? "%" : " %") + kind;
  return text;
}

}  // namespace setupcc
