// Boot-services pool allocation and release, over the fake pool of
// LibServicesFixture (fresh buffers are poisoned; the fixture checks on exit
// that every buffer went back).
#include <algorithm>
#include <vector>

#include "LibServicesFixture.h"
#include "lib/Pool.h"

namespace {

using lib_test::Pool;

class PoolTest : public lib_test::LibServicesFixture {
 protected:
  bool AllBytesAre(const VOID *Buffer, UINTN Size, UINT8 Value) {
    const UINT8 *Bytes = static_cast<const UINT8 *>(Buffer);
    return std::all_of(Bytes, Bytes + Size, [Value](UINT8 Byte) { return Byte == Value; });
  }
};

TEST_F(PoolTest, AllocatesBootServicesData) {
  VOID *Buffer = PoolAlloc(24);
  ASSERT_NE(nullptr, Buffer);
  EXPECT_EQ(1u, Pool.Live.count(Buffer));
  EXPECT_EQ(EfiBootServicesData, Pool.LastType);
  EXPECT_EQ(24u, Pool.LastSize);
  PoolFreeAndClear(&Buffer);
}

// The fake writes a bogus pointer into the result before it fails, so only
// a routine that looks at the status returns null here.
TEST_F(PoolTest, AllocationFailureGivesNull) {
  static const UINT8 Source[4] = {1, 2, 3, 4};
  VOID *(*const Allocators[])() = {
      [] { return PoolAlloc(8); },
      [] { return PoolAllocZeroed(8); },
      [] { return PoolAllocCopy(sizeof(Source), Source); },
  };
  for (UINTN Index = 0; Index < ARRAY_COUNT(Allocators); Index++) {
    Pool.Allocations = 0;
    Pool.FailAllocation = 1;
    EXPECT_EQ(nullptr, Allocators[Index]()) << "allocator " << Index;
    EXPECT_EQ(1u, Pool.Allocations) << "allocator " << Index;
  }
}

TEST_F(PoolTest, ZeroedBufferIsZeroOverItsWholeSize) {
  const UINTN Size = 21;  // whole words and a tail
  VOID *Buffer = PoolAllocZeroed(Size);
  ASSERT_NE(nullptr, Buffer);
  EXPECT_EQ(Size, Pool.LastSize);
  EXPECT_TRUE(AllBytesAre(Buffer, Size, 0));
  PoolFreeAndClear(&Buffer);
}

TEST_F(PoolTest, CopyHoldsTheSourceBytes) {
  std::vector<UINT8> Source(19);
  for (UINTN Index = 0; Index < Source.size(); Index++) {
    Source[Index] = UINT8(Index * 7 + 1);
  }
  UINT8 *Copy = static_cast<UINT8 *>(PoolAllocCopy(Source.size(), Source.data()));
  ASSERT_NE(nullptr, Copy);
  EXPECT_NE(Source.data(), Copy);
  EXPECT_EQ(Source, std::vector<UINT8>(Copy, Copy + Source.size()));
  PoolFreeAndClear(&Copy);
}

TEST_F(PoolTest, CopyOfNothingStillAllocates) {
  VOID *Copy = PoolAllocCopy(0, nullptr);
  EXPECT_NE(nullptr, Copy);
  EXPECT_EQ(1u, Pool.Allocations);
  EXPECT_EQ(0u, Pool.LastSize);
  PoolFreeAndClear(&Copy);
}

TEST_F(PoolTest, CopyFromNullSourceIsRefused) {
  EXPECT_EQ(nullptr, PoolAllocCopy(8, nullptr));
  EXPECT_EQ(0u, Pool.Allocations);
}

TEST_F(PoolTest, FreeAndClearFreesOnceAndNullsTheSlot) {
  CHAR16 *Text = static_cast<CHAR16 *>(PoolAlloc(16));
  ASSERT_NE(nullptr, Text);
  PoolFreeAndClear(&Text);
  EXPECT_EQ(nullptr, Text);
  EXPECT_EQ(1u, Pool.Frees);
  EXPECT_TRUE(Pool.Live.empty());

  PoolFreeAndClear(&Text);  // the slot is empty now
  EXPECT_EQ(1u, Pool.Frees);
}

TEST_F(PoolTest, FreeAndClearIgnoresNullSlots) {
  PoolFreeAndClear(static_cast<VOID **>(nullptr));
  VOID *Empty = nullptr;
  PoolFreeAndClear(&Empty);
  EXPECT_EQ(0u, Pool.Frees);
}

}  // namespace
