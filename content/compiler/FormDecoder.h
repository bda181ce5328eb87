// Reads a form package back: first into the tree of opcodes that its
// scopes make, then into the form set model that the encoder writes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "content/compiler/Bytes.h"
#include "content/compiler/FormModel.h"

namespace setupcc {

// One opcode and, if it opens a scope, the opcodes up to its END (the END
// itself is not kept).
struct IfrOp {
  uint8_t opcode = 0;
  bool scope = false;
  size_t offset = 0;  // within the package
  Bytes bytes;        // the whole opcode, header included
  std::vector<IfrOp> children;
};

struct OpTreeResult {
  std::vector<IfrOp> ops;
  std::string error;  // empty on success
  size_t errorOffset = 0;
};

// The opcodes of a form package (header included in the bytes given).
OpTreeResult DecodeOpTree(ByteView package);

struct FormDecodeResult {
  std::optional<model::FormSet> formSet;
  std::string error;
  size_t errorOffset = 0;
};

// A form package that holds one form set. Opcodes outside the model are
// kept as model::Unknown.
FormDecodeResult DecodeFormPackage(ByteView package);

}  // namespace setupcc
