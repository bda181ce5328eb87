// The conversions that the driver's print engine makes of a text that it
// is given as a format, so that a translation can be held to the
// conversions of the base text it replaces.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace setupcc {

// Each directive that reads an argument, in order, as its kind: a '*' for
// each width or precision taken from an argument, 'l' when the argument is
// read as 64 bits, and the conversion character ("d", "lx", "*s"; "S" is
// given as "s", which converts the same way). Flags, widths and precisions
// written out are no part of the kind, as they only lay out the text.
//
// The engine's grammar: '%', then any of the flags "-+ ,lL0", digits, '.'
// and '*', then one character; only d u x X p c a s S g t r convert, any
// other character (a second '%' too) prints as itself. A blank is a flag,
// so "100% sure" converts "% s".
std::vector<std::string> PrintConversions(std::u16string_view text);

// "%d %s", or "nothing".
std::string DescribeConversions(const std::vector<std::string> &kinds);

}  // namespace setupcc
