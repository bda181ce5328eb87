// The sums that `make bench` reads from callgrind: every instruction once,
// and the driver's share by the source file of each function, with the C
// library's work on its behalf and without the platform's.
#include <gtest/gtest.h>

#include <sstream>

#include "bench/CallgrindOutput.h"

namespace {

constexpr char kSource[] = "/src";
constexpr char kGenerated[] = "/build/gen";

// A driver routine (lib/) that copies with memcpy and calls into the
// emulator; the emulator's own function; generated content; a libc one.
constexpr char kOutput[] = R"(version: 1
creator: callgrind-3.19.0
positions: line
events: Ir
fl=/src/lib/Pool.cpp
fn=PoolAlloc
10 5
11 7
cfi=/usr/lib/libc.so
cfn=memcpy
calls=1 0
11 100
cfi=/src/emulator/uefi/Pool.cpp
cfn=emu::Allocate
calls=1 0
12 40
fi=/src/platform/UefiBaseType.h
13 3
fe=/src/lib/Pool.cpp
14 1
fl=/src/emulator/uefi/Pool.cpp
fn=emu::Allocate
20 40
fl=/usr/lib/libc.so
fn=memcpy
0 100
fl=/build/gen/content/SetupContent.cpp
fn=ContentTable
+2 9
fl=/src/libextra/Other.cpp
fn=NotTheDriver
1 11
totals: 216
)";

TEST(CallgrindOutput, SumsEveryInstructionOnceAndTheDriversShareByFile) {
  std::istringstream In(kOutput);
  std::optional<bench::InstructionCount> Count = bench::ReadCallgrindOutput(In, kSource, kGenerated);
  ASSERT_TRUE(Count.has_value());
  // 5 + 7 + 3 + 1 (PoolAlloc) + 40 + 100 + 9 + 11; the call lines are not
  // added again.
  EXPECT_EQ(176u, Count->Total);
  // PoolAlloc's own 16, its memcpy's 100 and the content's 9; not the
  // emulator's 40, nor a folder that only begins like lib/.
  EXPECT_EQ(125u, Count->Driver);
}

TEST(CallgrindOutput, TextWithoutEventsIsRefused) {
  std::istringstream In("version: 1\nfn=x\n1 2\n");
  EXPECT_FALSE(bench::ReadCallgrindOutput(In, kSource, kGenerated).has_value());
  EXPECT_FALSE(bench::ReadCallgrindFile("/nonexistent/callgrind.out", kSource, kGenerated).has_value());
}

}  // namespace
