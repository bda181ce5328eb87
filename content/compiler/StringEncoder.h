// Encodes one language's strings as an HII string package.
#pragma once

#include "content/compiler/Bytes.h"
#include "content/compiler/StringModel.h"

namespace setupcc {

// The header (HdrSize and StringInfoOffset both cover the fixed part and
// the NUL-terminated language code; LanguageWindow zero), then one
// SIBT_STRING_UCS2 block per defined id, SIBT_SKIP2 blocks over the ids
// that are not defined so that every id keeps its number, and SIBT_END.
Bytes EncodeStringPackage(const StringPackage &package);

}  // namespace setupcc
