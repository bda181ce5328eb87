// The text of a decoded form set for setupsim --dump-forms: one line per
// opcode, indented two spaces per scope, in package order.
//
//   form 0x0001 #2 "Main"
//     ref 0x0001 #4 "System Information" -> form 0x0002
//     grayoutif SetupMiscMemFlags[0] == 0
//       ref 0x0002 #7 "Update System BIOS" -> form 0x000A
//     oneof 0x0011 #845 "BIOS Rollback Policy" BiosRollback[0] width 1 reset-required
//       option 0 #846 "Unrestricted" default
//
// Strings are their id and en-US text; a binding is the store's name, the
// first byte and the width. A condition's expression stands on its line,
// each test of a question written as the bytes that question is bound to
// (KqCpuFlags[2..3] == 1), or by its id when it is bound to none. An
// opcode the decoder does not model is shown by number and bytes.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>

#include "content/compiler/FormModel.h"

namespace setupsim {

// String id to text, as one language's string package defines them.
using StringTexts = std::map<uint16_t, std::u16string>;

// Texts null: the strings are shown by their ids alone.
void PrintFormTree(const setupcc::model::FormSet &Set, const StringTexts *Texts, std::ostream &Out);

}  // namespace setupsim
