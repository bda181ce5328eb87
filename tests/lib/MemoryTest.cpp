// Raw memory operations. The bulk routines work eight bytes at a time, so
// the lengths below straddle whole words and the ranges start at odd
// addresses; guard bytes around each range must stay as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "lib/Memory.h"

namespace {

constexpr UINT8 Guard = 0xEE;
const UINTN Lengths[] = {0, 1, 7, 8, 9, 16, 23};

// A buffer of guard bytes with the range [1, 1 + Length) set to 1, 2, ...
std::vector<UINT8> Guarded(UINTN Length) {
  std::vector<UINT8> Bytes(Length + 2, Guard);
  std::iota(Bytes.begin() + 1, Bytes.end() - 1, UINT8(1));
  return Bytes;
}

void ExpectRange(const std::vector<UINT8> &Bytes, UINTN Length, UINT8 Value) {
  EXPECT_EQ(Guard, Bytes.front());
  EXPECT_EQ(Guard, Bytes.back());
  for (UINTN Index = 1; Index <= Length; Index++) {
    EXPECT_EQ(Value, Bytes[Index]) << "byte " << Index - 1 << " of " << Length;
  }
}

TEST(Memory, MemZeroClearsExactlyTheRange) {
  for (UINTN Length : Lengths) {
    std::vector<UINT8> Bytes = Guarded(Length);
    EXPECT_EQ(Bytes.data() + 1, MemZero(Bytes.data() + 1, Length));
    ExpectRange(Bytes, Length, 0);
  }
}

TEST(Memory, MemFillUsesTheLowByteOfTheValue) {
  for (UINTN Length : Lengths) {
    std::vector<UINT8> Bytes = Guarded(Length);
    EXPECT_EQ(Bytes.data() + 1, MemFill(Bytes.data() + 1, Length, 0x1AB));
    ExpectRange(Bytes, Length, 0xAB);
  }
}

// ---------------------------------------------------------------------------
struct COMPARE_CASE {
  std::vector<UINT8> First;
  std::vector<UINT8> Second;
  UINTN Length;
  INT64 Expected;
};

TEST(Memory, MemCompareGivesTheFirstDifference) {
  const COMPARE_CASE Cases[] = {
      {{'a', 'b', 'c'}, {'a', 'b', 'd'}, 3, -1},
      {{'a', 'b', 'c'}, {'a', 'b', 'd'}, 2, 0},
      {{'a', 'z'}, {'b', 'a'}, 2, -1},     // only the first difference counts
      {{0x80}, {0x01}, 1, 127},            // bytes are unsigned
      {{0x01}, {0x80}, 1, -127},
      {{0xFF}, {0x00}, 1, 255},
      {{0x00}, {0xFF}, 1, -255},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3, 4, 5, 6, 7, 8, 10}, 9, -1},
      {{'x'}, {'y'}, 0, 0},
  };
  for (const COMPARE_CASE &Case : Cases) {
    SCOPED_TRACE(testing::Message() << "length " << Case.Length << ", expected " << Case.Expected);
    EXPECT_EQ(Case.Expected, MemCompare(Case.First.data(), Case.Second.data(), Case.Length));
  }
}

TEST(Memory, MemCompareOfOneRangeWithItselfIsZero) {
  UINT8 Bytes[4] = {1, 2, 3, 4};
  EXPECT_EQ(0, MemCompare(Bytes, Bytes, sizeof(Bytes)));
}

// ---------------------------------------------------------------------------
// Each case moves Length bytes inside one 64-byte buffer; the result must be
// what a move through a separate temporary gives.
struct MOVE_CASE {
  UINTN Destination;
  UINTN Source;
  UINTN Length;
};

TEST(Memory, MemMoveWithinOneBuffer) {
  const MOVE_CASE Cases[] = {
      {3, 0, 10},   // destination starts inside the source
      {0, 3, 10},   // source starts inside the destination
      {1, 0, 17},   {0, 1, 17},  {9, 1, 24},  {1, 9, 24},  // one byte / one word apart
      {8, 0, 16},   {0, 8, 16},  {40, 3, 20}, {3, 40, 20}, // whole words, disjoint
      {5, 5, 12},   {7, 2, 0},
  };
  for (const MOVE_CASE &Case : Cases) {
    std::vector<UINT8> Bytes(64);
    std::iota(Bytes.begin(), Bytes.end(), UINT8(0x40));
    std::vector<UINT8> Expected = Bytes;
    std::vector<UINT8> Moved(Bytes.begin() + Case.Source, Bytes.begin() + Case.Source + Case.Length);
    std::copy(Moved.begin(), Moved.end(), Expected.begin() + Case.Destination);

    SCOPED_TRACE(testing::Message() << Case.Length << " bytes from " << Case.Source << " to "
                                    << Case.Destination);
    EXPECT_EQ(Bytes.data() + Case.Destination,
              MemMove(Bytes.data() + Case.Destination, Bytes.data() + Case.Source, Case.Length));
    EXPECT_EQ(Expected, Bytes);
  }
}

TEST(Memory, MemMoveBetweenBuffers) {
  for (UINTN Length : Lengths) {
    std::vector<UINT8> Source = Guarded(Length);
    std::vector<UINT8> Destination(Length + 2, Guard);
    EXPECT_EQ(Destination.data() + 1, MemMove(Destination.data() + 1, Source.data() + 1, Length));
    EXPECT_EQ(Source, Destination);
  }
}

// The number is read byte by byte from the lowest address, at any alignment,
// and never a byte past Size.
TEST(Memory, ReadLittleEndianTakesExactlySizeBytes) {
  const UINT8 Bytes[] = {Guard, 0x78, 0x56, 0x34, 0x12, Guard};
  const struct {
    UINTN Size;
    UINT32 Value;
  } Cases[] = {{0, 0}, {1, 0x78}, {2, 0x5678}, {3, 0x345678}, {4, 0x12345678}};
  for (const auto &Case : Cases) {
    EXPECT_EQ(Case.Value, ReadLittleEndian(Bytes + 1, Case.Size)) << Case.Size << " bytes";
  }
}

}  // namespace
