// The pool's accounting: the fill pattern of new buffers, the leak report,
// the failure of chosen allocations, the quarantine of freed buffers and
// the faults of a bad FreePool.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/emulator/EmulatorFixture.h"

namespace {

using emu::PoolAllocator;
using emu_test::EmulatorTest;

// Checks the bookkeeping behind AllocatePool and FreePool. The tests allocate and free through the
// boot services, then look at the same blocks through Machine.Pool(), which knows the live blocks,
// the freed blocks in quarantine and the running statistics. Failures are armed on the pool before
// the allocations they should hit, and they must be cleared afterwards. A bad free returns an
// error and leaves an entry in the machine's fault list.
class EmuPool : public EmulatorTest {
 protected:
  // Allocates boot-services data and reports a failed call as a test failure. Size 0 is allowed
  // and still gives a block.
  UINT8 *Allocate(UINTN Size) {
    VOID *Buffer = nullptr;
    EXPECT_EQ(EFI_SUCCESS, BS->AllocatePool(EfiBootServicesData, Size, &Buffer));
    return static_cast<UINT8 *>(Buffer);
  }
};

TEST_F(EmuPool, NewBuffersHoldTheFillPatternNotZeros) {
  // The sizes include a single byte, an odd length and one byte more than 4096, so a fill that
  // works in larger units would miss the tail.
  for (UINTN Size : {1, 7, 64, 4097}) {
    SCOPED_TRACE(Size);
    UINT8 *Buffer = Allocate(Size);
    EXPECT_EQ(std::vector<UINT8>(Size, PoolAllocator::kFillPattern), std::vector<UINT8>(Buffer, Buffer + Size));
    BS->FreePool(Buffer);
  }
}

// One AllocatePool call. WithBuffer false passes a null pointer for the result.
struct ARGUMENT_CASE {
  const char *Name;
  EFI_MEMORY_TYPE Type;
  bool WithBuffer;
  EFI_STATUS Expected;
};

// EfiMaxMemoryType is one past the last defined type and is refused, yet the much larger OEM value
// passes. The type check is therefore not a single upper limit.
const ARGUMENT_CASE ArgumentCases[] = {
    {"boot-services data", EfiBootServicesData, true, EFI_SUCCESS},
    {"runtime-services data", EfiRuntimeServicesData, true, EFI_SUCCESS},
    {"OEM type", (EFI_MEMORY_TYPE)0x70000001, true, EFI_SUCCESS},
    {"null buffer pointer", EfiBootServicesData, false, EFI_INVALID_PARAMETER},
    {"conventional memory", EfiConventionalMemory, true, EFI_INVALID_PARAMETER},
    {"persistent memory", EfiPersistentMemory, true, EFI_INVALID_PARAMETER},
    {"past the last type", EfiMaxMemoryType, true, EFI_INVALID_PARAMETER},
};

TEST_F(EmuPool, AllocatePoolChecksTypeAndBufferPointer) {
  for (const ARGUMENT_CASE &Case : ArgumentCases) {
    SCOPED_TRACE(Case.Name);
    VOID *Buffer = nullptr;
    EXPECT_EQ(Case.Expected, BS->AllocatePool(Case.Type, 16, Case.WithBuffer ? &Buffer : nullptr));
    // Buffer stays null when the call is refused, so only real blocks are looked up and freed.
    if (Buffer != nullptr) {
      EXPECT_EQ(Case.Type, Machine.Pool().FindLive(Buffer)->Type);
      BS->FreePool(Buffer);
    }
  }
}

TEST_F(EmuPool, TheLeakReportListsLiveBlocksWithSizeAndSequence) {
  // Sequence numbers continue from the calls made before this test, so the expected values are
  // relative to this count.
  UINT64 Base = Machine.Pool().Stats().Calls;
  UINT8 *Kept = Allocate(24);
  // This block is call Base + 2. It uses up a sequence number although it is freed at once, which
  // is why the next one is Base + 3.
  BS->FreePool(Allocate(100));
  UINT8 *AlsoKept = Allocate(8);

  std::vector<emu::PoolBlock> Live = Machine.Pool().Live();
  ASSERT_EQ(2u, Live.size());
  EXPECT_EQ(Kept, Live[0].Address);
  EXPECT_EQ(24u, Live[0].Size);
  EXPECT_EQ(Base + 1, Live[0].Sequence);
  EXPECT_EQ(AlsoKept, Live[1].Address);
  EXPECT_EQ(Base + 3, Live[1].Sequence);
  EXPECT_EQ(32u, Machine.Pool().Stats().LiveBytes);
  // The peak came while the blocks of 24 and 100 bytes were both live. After the free, 24 + 8
  // gives only 32.
  EXPECT_EQ(124u, Machine.Pool().Stats().PeakBytes);
  std::string Report = Machine.Pool().LeakReport();
  EXPECT_NE(std::string::npos, Report.find("2 live pool block(s), 32 bytes"));
  EXPECT_NE(std::string::npos, Report.find("#" + std::to_string(Base + 3) + ": 8 bytes"));
}

struct FAIL_CASE {
  const char *Name;
  UINT64 Nth;    // FailNthAllocation(Nth) when not 0
  UINT64 After;  // else FailAllocationsAfter(After)
  std::vector<bool> Succeeds;  // the next allocations, in order
};

// Both ways of failing count from the moment they are armed. FailNthAllocation(3) lets two calls
// pass, fails the third and is then spent, while FailAllocationsAfter(2) lets two pass and fails
// each later one in the row.
const FAIL_CASE FailCases[] = {
    {"the first", 1, 0, {false, true, true}},
    {"the third", 3, 0, {true, true, false, true}},
    {"all after none", 0, 0, {false, false}},
    {"all after two", 0, 2, {true, true, false, false, false}},
};

TEST_F(EmuPool, ChosenAllocationsFailAndLeaveTheBufferPointerAlone) {
  for (const FAIL_CASE &Case : FailCases) {
    SCOPED_TRACE(Case.Name);
    if (Case.Nth != 0) {
      Machine.Pool().FailNthAllocation(Case.Nth);
    } else {
      Machine.Pool().FailAllocationsAfter(Case.After);
    }
    for (size_t Index = 0; Index < Case.Succeeds.size(); Index++) {
      // The pointer starts with its own address, a known value that is not null, so a failed call
      // that wrote anything to it would be noticed.
      VOID *Buffer = &Buffer;
      EFI_STATUS Status = BS->AllocatePool(EfiBootServicesData, 8, &Buffer);
      EXPECT_EQ(Case.Succeeds[Index] ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES, Status) << "allocation " << Index + 1;
      if (Status == EFI_SUCCESS) {
        BS->FreePool(Buffer);
      } else {
        EXPECT_EQ(&Buffer, Buffer);
      }
    }
    // The rows with After keep failing until cleared, which would spoil the next row.
    Machine.Pool().ClearFailures();
  }
}

// What a freed buffer held stays readable for the tests (to prove that a
// password was wiped before FreePool); the buffer itself is overwritten.
TEST_F(EmuPool, AFreedBufferKeepsItsLastContentsInQuarantine) {
  // The array has 8 bytes, since sizeof counts the terminating zero, and all 8 are compared below.
  const char Secret[] = "hunter2";
  UINT8 *Buffer = Allocate(sizeof(Secret));
  std::memcpy(Buffer, Secret, sizeof(Secret));
  ASSERT_EQ(EFI_SUCCESS, BS->FreePool(Buffer));

  const emu::FreedBlock *Freed = Machine.Pool().FindFreed(Buffer);
  ASSERT_NE(nullptr, Freed);
  EXPECT_EQ(std::vector<UINT8>(Secret, Secret + sizeof(Secret)), Freed->Contents);
  // Reading the buffer after FreePool works here because the quarantine still holds its memory.
  EXPECT_EQ(std::vector<UINT8>(sizeof(Secret), PoolAllocator::kFreedPattern),
            std::vector<UINT8>(Buffer, Buffer + sizeof(Secret)));
  EXPECT_EQ(nullptr, Machine.Pool().FindLive(Buffer));

  UINT8 *Next = Allocate(sizeof(Secret));
  EXPECT_NE(Buffer, Next);  // the address is not handed out again
  BS->FreePool(Next);
  // Freed was looked up before another block was freed, so a growing quarantine must keep existing
  // records in place.
  EXPECT_EQ(Freed->Contents, Machine.Pool().FindFreed(Buffer)->Contents);
}

// A bounded quarantine keeps exactly the newest freed blocks that fit the
// budget, oldest released first, and still serves the lookups of those it
// keeps; lowering the budget releases at once.
TEST_F(EmuPool, ABoundedQuarantineKeepsTheNewestFreedBlocksThatFit) {
  PoolAllocator &Pool = Machine.Pool();
  Pool.SetQuarantineBudget(100);
  // Read after the budget is set, because lowering the budget can release blocks by itself.
  UINT64 ReleasedBefore = Pool.Stats().Released;
  std::vector<UINT8 *> Blocks;
  // Freed in this order, 40 + 30 + 20 + 50 makes 140, so the 40 goes and exactly 100 remains,
  // which still fits. The empty block counts as 1 byte, and 101 pushes out the 30 as well, leaving
  // 71.
  for (UINTN Size : {40, 30, 20, 50, 0}) {
    Blocks.push_back(Allocate(Size));
  }
  for (UINT8 *Block : Blocks) {
    ASSERT_EQ(EFI_SUCCESS, BS->FreePool(Block));
  }
  // 40 and 30 went: 20 + 50 + 1 (a block of 0 bytes) fit, 30 more would not.
  std::vector<bool> Kept;
  for (UINT8 *Block : Blocks) {
    Kept.push_back(Pool.FindFreed(Block) != nullptr);
  }
  EXPECT_EQ((std::vector<bool>{false, false, true, true, true}), Kept);
  EXPECT_EQ(ReleasedBefore + 2, Pool.Stats().Released);
  EXPECT_EQ(71u, Pool.Stats().QuarantinedBytes);
  EXPECT_EQ(Blocks[3], Pool.FindFreed(Blocks[3])->Block.Address);
  EXPECT_EQ(50u, Pool.FindFreed(Blocks[3])->Contents.size());

  // The block of 20 is now the oldest. Without it 50 + 1 = 51 fits the new budget exactly.
  Pool.SetQuarantineBudget(51);
  EXPECT_EQ(nullptr, Pool.FindFreed(Blocks[2]));
  EXPECT_NE(nullptr, Pool.FindFreed(Blocks[3]));
  EXPECT_EQ(51u, Pool.Stats().QuarantinedBytes);
  EXPECT_EQ(2u, Pool.Stats().QuarantinedBlocks);

  // A block larger than the whole budget is not kept at all.
  UINT8 *Large = Allocate(52);
  ASSERT_EQ(EFI_SUCCESS, BS->FreePool(Large));
  EXPECT_EQ(nullptr, Pool.FindFreed(Large));
  // Freeing the block of 52 bytes also drove out the two smaller ones, so the quarantine ends up
  // empty.
  EXPECT_EQ(0u, Pool.Stats().QuarantinedBytes);
  EXPECT_TRUE(Machine.Faults().Empty());
}

// Without a budget nothing is released, however much is freed.
TEST_F(EmuPool, TheDefaultQuarantineKeepsEveryFreedBlock) {
  UINT64 ReleasedBefore = Machine.Pool().Stats().Released;
  std::vector<UINT8 *> Blocks;
  // 64 blocks of 64 KiB make 4 MiB in quarantine at once.
  for (int Index = 0; Index < 64; Index++) {
    Blocks.push_back(Allocate(64 * 1024));
  }
  for (UINT8 *Block : Blocks) {
    BS->FreePool(Block);
  }
  for (UINT8 *Block : Blocks) {
    EXPECT_NE(nullptr, Machine.Pool().FindFreed(Block));
  }
  EXPECT_EQ(ReleasedBefore, Machine.Pool().Stats().Released);
}

enum class BadPointer { Unknown, Interior, FreedTwice, Null };

// One bad FreePool call. Message is a part of the fault text that must be recorded.
struct FREE_CASE {
  const char *Name;
  BadPointer Kind;
  const char *Message;
};

// A null pointer is an error here, unlike with free in C. Only a second free is told apart from
// the other cases by its message.
const FREE_CASE FreeCases[] = {
    {"pointer never allocated", BadPointer::Unknown, "is not a pool block"},
    {"pointer inside a block", BadPointer::Interior, "is not a pool block"},
    {"block freed twice", BadPointer::FreedTwice, "was already freed"},
    {"null pointer", BadPointer::Null, "is not a pool block"},
};

TEST_F(EmuPool, FreePoolOfABadPointerIsRefusedAndRecorded) {
  for (const FREE_CASE &Case : FreeCases) {
    SCOPED_TRACE(Case.Name);
    UINT8 *Block = Allocate(16);
    int Stack = 0;
    VOID *Bad = nullptr;
    switch (Case.Kind) {
      case BadPointer::Unknown: Bad = &Stack; break;
      // Only the exact start address names a block, so even one byte further in is unknown.
      case BadPointer::Interior: Bad = Block + 1; break;
      // The first free is valid and records no fault. The call under test is the second one.
      case BadPointer::FreedTwice: BS->FreePool(Block); Bad = Block; break;
      case BadPointer::Null: Bad = nullptr; break;
    }
    // Counted after the switch, because the freed-twice case has already given back its block
    // there.
    UINTN LiveBefore = Machine.Pool().Stats().LiveBlocks;

    EXPECT_EQ(EFI_INVALID_PARAMETER, BS->FreePool(Bad));

    EXPECT_EQ(LiveBefore, Machine.Pool().Stats().LiveBlocks);
    // ASSERT stops the test before Entries()[0] is read from an empty list.
    ASSERT_EQ(1u, Machine.Faults().Count(emu::FaultArea::Pool));
    EXPECT_NE(std::string::npos, Machine.Faults().Entries()[0].Message.find(Case.Message));
    Machine.Faults().Clear();
    // A refused free left the block live, so it is given back here. In the freed-twice case this
    // would be a third free and another fault.
    if (Case.Kind != BadPointer::FreedTwice) {
      BS->FreePool(Block);
    }
  }
}

}  // namespace
