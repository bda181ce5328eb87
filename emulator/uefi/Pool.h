// The boot-services pool: AllocatePool and FreePool with the accounting
// that the tests build on.
//
//   - A new buffer is filled with kFillPattern, so code that takes pool
//     memory for zeroed memory shows up.
//   - Every AllocatePool call with valid arguments gets the next sequence
//     number (1, 2, ...), failed ones included. Live() is the leak report.
//   - FailNthAllocation(N) fails the Nth allocation from now on;
//     FailAllocationsAfter(N) lets the next N through and fails every later
//     one. A failed allocation returns EFI_OUT_OF_RESOURCES and leaves
//     *Buffer as it was.
//   - FreePool copies the buffer's last contents into a quarantine record
//     (FindFreed, Freed) and overwrites it with kFreedPattern. The memory
//     is kept until the pool goes, so no later allocation reuses an
//     address: a freed address always names one block.
//   - FreePool of a pointer that is not a live block (never allocated, in
//     the middle of a block, or already freed) returns
//     EFI_INVALID_PARAMETER and records a pool fault.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "emulator/uefi/FaultLog.h"
#include "platform/UefiBaseType.h"

namespace emu {

struct PoolBlock {
  UINT64 Sequence = 0;
  UINTN Size = 0;
  EFI_MEMORY_TYPE Type = EfiBootServicesData;
  const UINT8 *Address = nullptr;
};

struct FreedBlock {
  PoolBlock Block;
  std::vector<UINT8> Contents;  // the bytes as FreePool found them
};

struct PoolStats {
  UINT64 Calls = 0;        // AllocatePool calls with valid arguments
  UINT64 Failed = 0;       // of which failed on purpose
  UINT64 Frees = 0;        // successful FreePool calls
  UINTN LiveBlocks = 0;
  UINTN LiveBytes = 0;
  UINTN PeakBytes = 0;
};

class PoolAllocator {
 public:
  static constexpr UINT8 kFillPattern = 0xAF;
  static constexpr UINT8 kFreedPattern = 0xDF;

  explicit PoolAllocator(FaultLog &Faults);
  ~PoolAllocator();
  PoolAllocator(const PoolAllocator &) = delete;
  PoolAllocator &operator=(const PoolAllocator &) = delete;

  EFI_STATUS Allocate(EFI_MEMORY_TYPE Type, UINTN Size, VOID **Buffer);
  EFI_STATUS Free(VOID *Buffer);

  void FailNthAllocation(UINT64 N);
  void FailAllocationsAfter(UINT64 N);
  void ClearFailures();

  std::vector<PoolBlock> Live() const;  // in sequence order
  const PoolBlock *FindLive(const void *Address) const;
  const FreedBlock *FindFreed(const void *Address) const;
  const std::deque<FreedBlock> &Freed() const { return Freed_; }  // in the order freed
  PoolStats Stats() const;
  // "2 live pool blocks, 48 bytes" and a line per block.
  std::string LeakReport() const;

 private:
  struct LiveEntry {
    PoolBlock Block;
    std::unique_ptr<UINT8[]> Memory;
  };

  bool ShouldFail(UINT64 Sequence) const;

  FaultLog &Faults_;
  std::map<const UINT8 *, LiveEntry> Live_;
  std::deque<FreedBlock> Freed_;  // a deque: FindFreed results stay valid
  std::unordered_map<const UINT8 *, std::size_t> FreedIndex_;
  std::vector<std::unique_ptr<UINT8[]>> Quarantine_;
  std::set<UINT64> FailAt_;
  UINT64 FailFrom_ = 0;  // 0: none
  PoolStats Stats_;
};

}  // namespace emu
