// Little-endian byte output and input for the encoders and decoders.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "content/compiler/Guid.h"

namespace setupcc {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

class ByteWriter {
 public:
  // Writes the lowest width bytes of value, least significant first, and drops the rest: 0x1234
  // with width 2 gives 34 12. width is at most 8, the size of value.
  void Unsigned(uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
  void U8(uint64_t value) { Unsigned(value, 1); }
  void U16(uint64_t value) { Unsigned(value, 2); }
  void U32(uint64_t value) { Unsigned(value, 4); }
  void WriteGuid(const Guid &guid) { bytes_.insert(bytes_.end(), guid.bytes.begin(), guid.bytes.end()); }
  void Append(ByteView more) { bytes_.insert(bytes_.end(), more.begin(), more.end()); }
  // A packed wire record, byte for byte.
  template <typename Record>
  void Put(const Record &record) {
    // The record's memory is copied as it stands, so its layout and byte order must already be
    // those of the output.
    const size_t at = bytes_.size();
    bytes_.resize(at + sizeof(Record));
    std::memcpy(bytes_.data() + at, &record, sizeof(Record));
  }
  // Overwrites four bytes written earlier, for a value known only later; offset + 4 must not
  // exceed size().
  void PatchU32(size_t offset, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  }
  size_t size() const { return bytes_.size(); }
  Bytes &bytes() { return bytes_; }

 private:
  Bytes bytes_;
};

// offset + width must lie within bytes, and width is at most 8.
inline uint64_t ReadUnsigned(ByteView bytes, size_t offset, size_t width) {
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i) value |= uint64_t{bytes[offset + i]} << (8 * i);
  return value;
}

inline Guid ReadGuid(ByteView bytes, size_t offset) {
  Guid guid;
  std::memcpy(guid.bytes.data(), bytes.data() + offset, 16);
  return guid;
}

}  // namespace setupcc
