// The generated C++ of the driver: the package blocks as byte arrays, and
// the header of string ids for the code.
#pragma once

#include <string>
#include <vector>

#include "content/compiler/Compilation.h"

namespace setupcc {

// Includes only the block declarations' header, so that it builds in the
// freestanding driver core.
std::string EmitBlocksSource(const std::vector<CompiledBlock> &blocks);

// One #define per string of the base language: STR_NAME 0x0123.
std::string EmitStringIdsHeader(const StringSource &base);

}  // namespace setupcc
