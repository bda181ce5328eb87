// Expands the repetition constructs of the form sources on the token
// stream, before parsing, so that the parser, the checker and the encoder
// see plain statements only:
//
//   macro Name(P1, P2);  statements  endmacro;     defines; produces nothing
//   expand Name(A1, A2);                            the body, Pn -> An
//   for k = First .. Last;  statements  endfor;    the body for each k
//   STR_ADV_ ## Side ## _PORT_ ## k                 one pasted name
//   GroupId + k - 1, (a + b) * 2                    numeric expressions
//
// A macro body sees its parameters only; a loop body sees the names of the
// scope it stands in and its own variable. An argument is what stands
// between its commas: a number or expression (evaluated at the call), a
// name (also the name of another macro to expand) or a few tokens such as
// Store[3]. Tokens that an expansion produced carry
// where it was expanded, for the diagnostics.
#pragma once

#include <vector>

#include "content/compiler/Diagnostics.h"
#include "content/compiler/Token.h"

namespace setupcc {

// The tokens with every construct above expanded; the last is EndOfFile.
std::vector<Token> ExpandTokens(const std::vector<Token> &tokens, Reporter &reporter);

}  // namespace setupcc
