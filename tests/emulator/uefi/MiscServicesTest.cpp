// The boot services that are plain utilities: CRC32, memory copy and fill,
// the monotonic count and Stall.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "tests/emulator/EmulatorFixture.h"

namespace {

using emu_test::EmulatorTest;

// Checks the utility boot services against known results, a reference copy by memmove, or the
// machine's own counters. The tests are independent of each other and go through the boot-services
// table BS.
class EmuMiscServices : public EmulatorTest {};

TEST_F(EmuMiscServices, CalculateCrc32IsTheIeeeCrc) {
  struct CRC_CASE {
    const char *Data;
    UINT32 Expected;
  };
  // The first string is the usual check input for CRC-32. The length comes from strlen, so the
  // terminating zero is not part of the sum.
  const CRC_CASE Cases[] = {{"123456789", 0xCBF43926}, {"a", 0xE8B7BE43}};
  for (const CRC_CASE &Case : Cases) {
    UINT32 Crc = 0;
    ASSERT_EQ(EFI_SUCCESS, BS->CalculateCrc32(Case.Data, std::strlen(Case.Data), &Crc));
    EXPECT_EQ(Case.Expected, Crc) << Case.Data;
  }
  UINT32 Crc = 0;
  EXPECT_EQ(EFI_INVALID_PARAMETER, BS->CalculateCrc32(nullptr, 4, &Crc));
  EXPECT_EQ(EFI_INVALID_PARAMETER, BS->CalculateCrc32("x", 0, &Crc));
  EXPECT_EQ(EFI_INVALID_PARAMETER, BS->CalculateCrc32("x", 1, nullptr));
}

TEST_F(EmuMiscServices, CopyMemHandlesOverlapBothWays) {
  struct COPY_CASE {
    size_t From, To, Length;
  };
  // Copying 8 bytes from 0 to 3 would go wrong front to back, because byte 3 is overwritten before
  // it is read. From 3 to 0 the same happens back to front. The last case copies a range onto
  // itself.
  for (const COPY_CASE &Case : {COPY_CASE{0, 3, 8}, COPY_CASE{3, 0, 8}, COPY_CASE{2, 2, 4}}) {
    std::vector<UINT8> Bytes(16);
    std::iota(Bytes.begin(), Bytes.end(), UINT8(0));
    std::vector<UINT8> Expected = Bytes;
    std::memmove(Expected.data() + Case.To, Expected.data() + Case.From, Case.Length);
    BS->CopyMem(Bytes.data() + Case.To, Bytes.data() + Case.From, Case.Length);
    EXPECT_EQ(Expected, Bytes) << Case.From << " to " << Case.To;
  }
}

TEST_F(EmuMiscServices, SetMemFillsExactlyTheRange) {
  std::vector<UINT8> Bytes(8, 0);
  // SetMem takes the size before the value, the other way round than memset. Offset 2 and size 3
  // fill bytes 2 to 4.
  BS->SetMem(Bytes.data() + 2, 3, 0xC3);
  EXPECT_EQ(std::vector<UINT8>({0, 0, 0xC3, 0xC3, 0xC3, 0, 0, 0}), Bytes);
}

TEST_F(EmuMiscServices, TheMonotonicCountRisesAndItsHighHalfCountsBoots) {
  UINT64 First = 0, Second = 0;
  ASSERT_EQ(EFI_SUCCESS, BS->GetNextMonotonicCount(&First));
  ASSERT_EQ(EFI_SUCCESS, BS->GetNextMonotonicCount(&Second));
  EXPECT_EQ(First + 1, Second);
  // A power-on starts a new boot, so from here on the table is taken from the machine and not from
  // BS.
  Machine.PowerOn();
  UINT64 AfterBoot = 0;
  ASSERT_EQ(EFI_SUCCESS, Machine.BootServices()->GetNextMonotonicCount(&AfterBoot));
  // The upper 32 bits count boots: if they were 1 for First, they must be 2 now, whatever the
  // lower half holds.
  EXPECT_EQ((First >> 32) + 1, AfterBoot >> 32);
  EXPECT_EQ(EFI_INVALID_PARAMETER, Machine.BootServices()->GetNextMonotonicCount(nullptr));
}

TEST_F(EmuMiscServices, StallAddsUpWithoutWaiting) {
  BS->Stall(1500);
  BS->Stall(250);
  // Stall only adds to a counter: 1500 + 250 = 1750 microseconds.
  EXPECT_EQ(1750u, Machine.StalledMicroseconds());
}

}  // namespace
