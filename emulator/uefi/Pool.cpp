/*
 * Serves pool allocations from the host heap and keeps a record of each block, first while it is
 * live and then after it is freed, until the quarantine budget pushes it out. Allocate enters a
 * block in Live_; Free moves it to Freed_ and Quarantine_, which grow and shrink together, while
 * FreedIndex_ finds the record by address. Stats_.Calls doubles as the sequence counter that the
 * failure settings are measured against, and Stats_.Released is the base for indexing Freed_.
 */
#include "emulator/uefi/Pool.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include "emulator/support/Hex.h"

namespace emu {
namespace {

// Values from EfiMaxMemoryType up to 0x6FFFFFFF are refused, and so are the two named types below
// it.
bool IsValidPoolType(EFI_MEMORY_TYPE Type) {
  UINT32 Value = (UINT32)Type;
  if (Value >= 0x70000000u) {
    return true;  // OEM and OS ranges
  }
  return Value < (UINT32)EfiMaxMemoryType && Type != EfiConventionalMemory &&
         Type != EfiPersistentMemory;
}

// What a block holds of memory: a block of 0 bytes still takes one.
UINTN Footprint(UINTN Size) { return Size == 0 ? 1 : Size; }

std::string Hex(const void *Address) { return HexAddress(Address); }

}  // namespace

PoolAllocator::PoolAllocator(FaultLog &Faults) : Faults_(Faults) {}
PoolAllocator::~PoolAllocator() = default;

// Entries of FailAt_ stay after use, which changes nothing because a sequence number comes up only
// once.
bool PoolAllocator::ShouldFail(UINT64 Sequence) const {
  return FailAt_.count(Sequence) != 0 || (FailFrom_ != 0 && Sequence >= FailFrom_);
}

EFI_STATUS PoolAllocator::Allocate(EFI_MEMORY_TYPE Type, UINTN Size, VOID **Buffer) {
  if (Buffer == nullptr || !IsValidPoolType(Type)) {
    return EFI_INVALID_PARAMETER;
  }
  UINT64 Sequence = ++Stats_.Calls;
  if (ShouldFail(Sequence)) {
    Stats_.Failed++;
    return EFI_OUT_OF_RESOURCES;
  }
  std::unique_ptr<UINT8[]> Memory(new UINT8[Footprint(Size)]);
  std::memset(Memory.get(), kFillPattern, Footprint(Size));
  // Taken before the move below empties Memory.
  const UINT8 *Address = Memory.get();
  Live_[Address] = LiveEntry{PoolBlock{Sequence, Size, Type, Address}, std::move(Memory)};
  Stats_.LiveBytes += Size;
  Stats_.PeakBytes = std::max(Stats_.PeakBytes, Stats_.LiveBytes);
  *Buffer = (VOID *)Address;
  return EFI_SUCCESS;
}

EFI_STATUS PoolAllocator::Free(VOID *Buffer) {
  auto Found = Live_.find((const UINT8 *)Buffer);
  if (Found == Live_.end()) {
    const char *Why = FindFreed(Buffer) != nullptr ? "was already freed" : "is not a pool block";
    Faults_.Record(FaultArea::Pool, "FreePool of " + Hex(Buffer) + ", which " + Why);
    return EFI_INVALID_PARAMETER;
  }
  // Moved out first, because erasing the map entry would otherwise free the memory.
  LiveEntry Entry = std::move(Found->second);
  Live_.erase(Found);
  const UINT8 *Address = Entry.Block.Address;
  // Numbering over all frees stays valid when older records leave the front. With 3 released and 2
  // kept, this record is number 5, and FindFreed reads Freed_[5 - 3], the slot that the push below
  // fills.
  FreedIndex_[Address] = Stats_.Released + Freed_.size();
  Freed_.push_back({Entry.Block, std::vector<UINT8>(Address, Address + Entry.Block.Size)});
  // Has to follow the copy above, or Contents would hold the pattern instead of the caller's last
  // bytes.
  std::memset(Entry.Memory.get(), kFreedPattern, Entry.Block.Size);
  Quarantine_.push_back(std::move(Entry.Memory));
  Stats_.Frees++;
  Stats_.LiveBytes -= Entry.Block.Size;
  Stats_.QuarantinedBytes += Footprint(Entry.Block.Size);
  // This can drop the block just freed: with a budget of 0 even an empty block, counted as 1 byte,
  // goes at once.
  TrimQuarantine();
  return EFI_SUCCESS;
}

void PoolAllocator::SetQuarantineBudget(UINTN Bytes) {
  QuarantineBudget_ = Bytes;
  TrimQuarantine();
}

// Oldest first, until the rest fits the budget. The record's index entry
// goes with it; while the record was kept its memory was too, so no newer
// block can have taken the address in the meantime.
void PoolAllocator::TrimQuarantine() {
  while (!Freed_.empty() && Stats_.QuarantinedBytes > QuarantineBudget_) {
    // Refers into the front record, so both uses come before pop_front.
    const PoolBlock &Oldest = Freed_.front().Block;
    FreedIndex_.erase(Oldest.Address);
    Stats_.QuarantinedBytes -= Footprint(Oldest.Size);
    Freed_.pop_front();
    Quarantine_.pop_front();
    Stats_.Released++;
  }
}

// With 5 calls made, N = 1 marks call 6. Several settings add up; 0 would name a call already made
// and is ignored.
void PoolAllocator::FailNthAllocation(UINT64 N) {
  if (N != 0) {
    FailAt_.insert(Stats_.Calls + N);
  }
}

// With 5 calls made, N = 2 gives 8, so calls 6 and 7 pass. Calling again replaces the limit.
void PoolAllocator::FailAllocationsAfter(UINT64 N) { FailFrom_ = Stats_.Calls + N + 1; }

void PoolAllocator::ClearFailures() {
  FailAt_.clear();
  FailFrom_ = 0;
}

std::vector<PoolBlock> PoolAllocator::Live() const {
  std::vector<PoolBlock> Blocks;
  for (const auto &[Address, Entry] : Live_) {
    Blocks.push_back(Entry.Block);
  }
  // Live_ is ordered by address, so the allocation order has to be restored here.
  std::sort(Blocks.begin(), Blocks.end(),
            [](const PoolBlock &A, const PoolBlock &B) { return A.Sequence < B.Sequence; });
  return Blocks;
}

const PoolBlock *PoolAllocator::FindLive(const void *Address) const {
  auto Found = Live_.find((const UINT8 *)Address);
  return Found == Live_.end() ? nullptr : &Found->second.Block;
}

const FreedBlock *PoolAllocator::FindFreed(const void *Address) const {
  auto Found = FreedIndex_.find((const UINT8 *)Address);
  return Found == FreedIndex_.end() ? nullptr : &Freed_[Found->second - Stats_.Released];
}

PoolStats PoolAllocator::Stats() const {
  PoolStats Stats = Stats_;
  Stats.LiveBlocks = Live_.size();
  Stats.QuarantinedBlocks = Freed_.size();
  return Stats;
}

std::string PoolAllocator::LeakReport() const {
  std::vector<PoolBlock> Blocks = Live();
  std::string Text = std::to_string(Blocks.size()) + " live pool block(s), " +
                     std::to_string(Stats_.LiveBytes) + " bytes\n";
  for (const PoolBlock &Block : Blocks) {
    Text += "  #" + std::to_string(Block.Sequence) + ": " + std::to_string(Block.Size) +
            " bytes at " + Hex(Block.Address) + ", memory type " +
            std::to_string((UINT32)Block.Type) + "\n";
  }
  return Text;
}

}  // namespace emu
