// Package blocks, the form in which the driver keeps its packages: a UINT32
// length that counts its own four bytes, then complete HII packages back
// to back, unaligned.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "content/compiler/Bytes.h"

namespace setupcc {

Bytes MakePackageBlock(const std::vector<Bytes> &packages);

struct PackageView {
  uint8_t type = 0;
  size_t offset = 0;  // within the block
  ByteView bytes;     // the whole package, header included
};

struct SplitResult {
  std::vector<PackageView> packages;
  std::string error;  // empty on success
  size_t errorOffset = 0;
};

// Splits a block into its packages, checking that the block's length is
// the size of the bytes given and that the packages fill it exactly.
SplitResult SplitPackageBlock(ByteView block);

// The 24-bit length and the type of a package header.
uint32_t PackageLength(ByteView package);
uint8_t PackageType(ByteView package);

}  // namespace setupcc
