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
//     is kept while the record is, so no later allocation reuses the
//     address: a freed address in the quarantine names one block.
//   - By default the quarantine keeps every freed block until the pool
//     goes (the tests inspect them all). SetQuarantineBudget(Bytes) bounds
//     it for long sessions: it keeps the newest freed blocks whose sizes
//     (0 counted as 1) add up to at most Bytes and releases the older ones, whose addresses
//     may then be handed out again (a later FreePool of such an address
//     is told as "not a pool block" or frees the new block).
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
  UINTN QuarantinedBlocks = 0;  // freed blocks still kept
  UINTN QuarantinedBytes = 0;   // their sizes, a block of 0 bytes counted as 1
  UINT64 Released = 0;          // freed blocks dropped from the quarantine
};

class PoolAllocator {
 public:
  static constexpr UINT8 kFillPattern = 0xAF;
  static constexpr UINT8 kFreedPattern = 0xDF;
  static constexpr UINTN kUnboundedQuarantine = ~(UINTN)0;

  explicit PoolAllocator(FaultLog &Faults);
  ~PoolAllocator();
  PoolAllocator(const PoolAllocator &) = delete;
  PoolAllocator &operator=(const PoolAllocator &) = delete;

  EFI_STATUS Allocate(EFI_MEMORY_TYPE Type, UINTN Size, VOID **Buffer);
  EFI_STATUS Free(VOID *Buffer);

  void FailNthAllocation(UINT64 N);
  void FailAllocationsAfter(UINT64 N);
  void ClearFailures();

  // At most Bytes of the newest freed blocks stay in the quarantine; older
  // ones go at once. kUnboundedQuarantine (the default) keeps them all.
  void SetQuarantineBudget(UINTN Bytes);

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
  void TrimQuarantine();

  FaultLog &Faults_;
  std::map<const UINT8 *, LiveEntry> Live_;
  // Freed_ and Quarantine_ run in step: record I and its memory. A deque,
  // so FindFreed results stay valid until their record is released.
  std::deque<FreedBlock> Freed_;
  std::deque<std::unique_ptr<UINT8[]>> Quarantine_;
  // Address -> number of its record among all freed so far; the record sits
  // at Freed_[Number - Released].
  std::unordered_map<const UINT8 *, UINT64> FreedIndex_;
  UINTN QuarantineBudget_ = kUnboundedQuarantine;
  std::set<UINT64> FailAt_;
  UINT64 FailFrom_ = 0;  // 0: none
  PoolStats Stats_;
};

}  // namespace emu
