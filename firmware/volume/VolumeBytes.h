// Byte helpers of the volume writer and reader: 24-bit sizes, the 8- and
// 16-bit sums that the checksums are made of, padding to an alignment.
#pragma once

#include <cstdint>
#include <vector>

namespace fv {

inline constexpr std::uint32_t MaxSize24 = 0xFFFFFF;

inline void PutSize24(std::uint8_t (&Field)[3], std::uint32_t Size) {
  Field[0] = (std::uint8_t)Size;
  Field[1] = (std::uint8_t)(Size >> 8);
  Field[2] = (std::uint8_t)(Size >> 16);
}

inline std::uint32_t GetSize24(const std::uint8_t (&Field)[3]) {
  return Field[0] | (std::uint32_t)Field[1] << 8 | (std::uint32_t)Field[2] << 16;
}

inline std::uint8_t Sum8(const void *Bytes, std::size_t Length) {
  std::uint8_t Sum = 0;
  for (std::size_t Index = 0; Index < Length; Index++) {
    Sum = (std::uint8_t)(Sum + static_cast<const std::uint8_t *>(Bytes)[Index]);
  }
  return Sum;
}

// The sum of Length / 2 little-endian 16-bit words.
inline std::uint16_t Sum16(const std::uint8_t *Bytes, std::size_t Length) {
  std::uint16_t Sum = 0;
  for (std::size_t Index = 0; Index + 1 < Length; Index += 2) {
    Sum = (std::uint16_t)(Sum + (Bytes[Index] | Bytes[Index + 1] << 8));
  }
  return Sum;
}

inline void AppendBytes(std::vector<std::uint8_t> *Out, const void *Bytes, std::size_t Length) {
  const auto *First = static_cast<const std::uint8_t *>(Bytes);
  Out->insert(Out->end(), First, First + Length);
}

// Pads Out with Fill until (Out->size() - Origin) is a multiple of Alignment.
inline void PadTo(std::vector<std::uint8_t> *Out, std::size_t Origin, std::size_t Alignment, std::uint8_t Fill) {
  while ((Out->size() - Origin) % Alignment != 0) {
    Out->push_back(Fill);
  }
}

}  // namespace fv
