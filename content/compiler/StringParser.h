// Reads a language's string source: one string per line,
//   <id> <NAME> "<text>"
// with // comments and blank lines between. The file's name, without its
// extension, is the language code.
#pragma once

#include "content/compiler/Diagnostics.h"
#include "content/compiler/StringModel.h"

namespace setupcc {

// Reports malformed lines, ids out of order, names given twice, texts that
// are not UTF-8 within UCS-2, and a source without string 1; which
// languages there are and what each defines is for StringChecks.h.
StringSource ParseStringSource(const SourceFile &file, Reporter &reporter);

}  // namespace setupcc
