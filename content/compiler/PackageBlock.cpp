/*
 * Builds package blocks and takes them apart again. Building reserves the length field, appends
 * the packages and then fills in the total. Splitting checks that total first, then steps from one
 * package header to the next until the bytes are used up or a header does not fit.
 */
#include "content/compiler/PackageBlock.h"

namespace setupcc {

namespace {

constexpr size_t kLengthBytes = 4;
constexpr size_t kPackageHeaderBytes = 4;

// Starts from a fresh result, so packages split before the error are not returned.
SplitResult Failed(std::string error, size_t offset) {
  SplitResult result;
  result.error = std::move(error);
  result.errorOffset = offset;
  return result;
}

}  // namespace

uint32_t PackageLength(ByteView package) { return static_cast<uint32_t>(ReadUnsigned(package, 0, 3)); }
// Reads byte 3 unchecked; the caller must have made sure of a whole header.
uint8_t PackageType(ByteView package) { return package[3]; }

Bytes MakePackageBlock(const std::vector<Bytes> &packages) {
  ByteWriter out;
  out.U32(0);
  for (const Bytes &package : packages) out.Append(package);
  out.PatchU32(0, static_cast<uint32_t>(out.size()));
  return out.bytes();
}

SplitResult SplitPackageBlock(ByteView block) {
  if (block.size() < kLengthBytes) return Failed("block shorter than its length field", 0);
  uint64_t length = ReadUnsigned(block, 0, kLengthBytes);
  if (length != block.size()) {
    return Failed("block length " + std::to_string(length) + " differs from its " + std::to_string(block.size()) +
                      " bytes",
                  0);
  }
  SplitResult result;
  size_t offset = kLengthBytes;
  while (offset < block.size()) {
    if (block.size() - offset < kPackageHeaderBytes) return Failed("package header cut short", offset);
    ByteView rest = block.subspan(offset);
    uint32_t packageLength = PackageLength(rest);
    // A length below 4 must stop here: with 0 the loop would stay at the same offset forever.
    if (packageLength < kPackageHeaderBytes || packageLength > rest.size()) {
      return Failed("package length " + std::to_string(packageLength) + " does not fit the block", offset);
    }
    result.packages.push_back(PackageView{PackageType(rest), offset, rest.first(packageLength)});
    offset += packageLength;
  }
  return result;
}

}  // namespace setupcc
