// Reads a language's string source: one string per line,
//   <id> <NAME> "<text>"
// with // comments and blank lines between. The file's name, without its
// extension, is the language code.
#pragma once

#include "content/compiler/Diagnostics.h"
#include "content/compiler/StringModel.h"

namespace setupcc {

StringSource ParseStringSource(const SourceFile &file, Reporter &reporter);

// Checks that the base language defines every id from 1 to its last, so
// that every other language can fall back on it.
void CheckBaseLanguage(const StringSource &base, Reporter &reporter);

// Checks a translation against the base language: every id it defines is
// defined there under the same name, and it names its own language.
void CheckTranslation(const StringSource &base, const StringSource &translation, Reporter &reporter);

}  // namespace setupcc
