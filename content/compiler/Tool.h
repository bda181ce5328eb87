// setupcc's work behind its command line:
//
//   setupcc --strings en-US.txt [--strings de-DE.txt ...]
//           --declarations Shared.form
//           --formset MainFormBlock=Main.form [--formset ...]
//           [--string-block SetupStringBlock]
//           --cpp SetupContent.cpp --ids SetupStringIds.h [--bin-dir DIR]
//
// Writes the package blocks as C++ arrays, the string id header and, with
// --bin-dir, each block as DIR/<name>.bin.
#pragma once

#include <string>
#include <vector>

#include "content/compiler/Diagnostics.h"

namespace setupcc {

// Runs the tool on its arguments (without the program name); every fault
// goes to the reporter. Nothing is written unless the sources compile, and
// the outputs are replaced all together or not at all.
void RunTool(const std::vector<std::string> &arguments, Reporter &reporter);

}  // namespace setupcc
