/*
 * Allocates the communication regions and builds the table that describes them to callers. The
 * constructor records each region in Regions_ and copies its address and page count into Table_.
 * Contains, Region and RestOfRegion work from Regions_ alone, while Entry reads Table_.
 */
#include "emulator/smm/SmmRegionTable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace emu {
namespace {

// Takes a page count, not bytes, so the size is a multiple of the alignment, as aligned_alloc
// expects. A failed allocation aborts, so the constructor never gets a null region.
UINT8 *AllocatePages(UINT64 Pages) {
  void *Memory = std::aligned_alloc(EFI_PAGE_SIZE, Pages * EFI_PAGE_SIZE);
  if (Memory == nullptr) {
    std::fprintf(stderr, "emulated SMM: no host memory for a region of %llu pages\n", (unsigned long long)Pages);
    std::abort();
  }
  std::memset(Memory, 0, Pages * EFI_PAGE_SIZE);
  return static_cast<UINT8 *>(Memory);
}

}  // namespace

// The memory comes from aligned_alloc, so it must go back through free, not delete.
void SmmRegionTable::FreePages::operator()(UINT8 *Memory) const { std::free(Memory); }

SmmRegionTable::SmmRegionTable(const std::vector<UINT32> &Pages) {
  const std::size_t Bytes = SMM_REGION_ENTRY_OFFSET + SMM_REGION_ENTRY_STRIDE * Pages.size();
  // Rounds the byte count up to whole 8-byte elements: two regions need 16 + 2 * 40 = 96 bytes, 12
  // elements.
  Table_.assign((Bytes + sizeof(UINT64) - 1) / sizeof(UINT64), 0);
  UINT8 *Base = reinterpret_cast<UINT8 *>(Table_.data());
  const SMM_COMMUNICATION_REGION_TABLE Header = {SMM_REGION_TABLE_VERSION, (UINT32)Pages.size(),
                                                 SMM_REGION_ENTRY_STRIDE, 0};
  std::memcpy(Base, &Header, sizeof(Header));
  for (std::size_t Index = 0; Index < Pages.size(); Index++) {
    // When the vector grows, only the owning pointers move, not the pages, so addresses already
    // written to the table stay valid.
    Regions_.push_back({std::unique_ptr<UINT8, FreePages>(AllocatePages(Pages[Index])),
                        (UINT64)Pages[Index] * EFI_PAGE_SIZE});
    EFI_MEMORY_DESCRIPTOR Descriptor{};
    Descriptor.Type = EfiConventionalMemory;
    Descriptor.PhysicalStart = Regions_.back().Start();
    Descriptor.VirtualStart = Descriptor.PhysicalStart;
    Descriptor.NumberOfPages = Pages[Index];
    std::memcpy(Base + SMM_REGION_ENTRY_OFFSET + SMM_REGION_ENTRY_STRIDE * Index, &Descriptor, sizeof(Descriptor));
  }
}

SmmRegionTable::~SmmRegionTable() = default;

// Index is not checked and must be below RegionCount().
const EFI_MEMORY_DESCRIPTOR &SmmRegionTable::Entry(std::size_t Index) const {
  const UINT8 *Base = reinterpret_cast<const UINT8 *>(Table_.data());
  return *reinterpret_cast<const EFI_MEMORY_DESCRIPTOR *>(Base + SMM_REGION_ENTRY_OFFSET +
                                                          SMM_REGION_ENTRY_STRIDE * Index);
}

std::span<UINT8> SmmRegionTable::Region(std::size_t Index) const {
  return {Regions_[Index].Memory.get(), (std::size_t)Regions_[Index].Size};
}

// Written so that no sum can overflow, whatever the caller's numbers.
bool SmmRegionTable::Contains(UINT64 Address, UINT64 Size) const {
  for (const Area &Region : Regions_) {
    // Size is tested first so that Region.Size - Size cannot wrap. In a 4096-byte region, offset
    // 4080 with 16 bytes fits (4080 <= 4080) and 17 bytes does not. A range that runs from one
    // region into the next is refused, even if they adjoin.
    if (Address >= Region.Start() && Size <= Region.Size && Address - Region.Start() <= Region.Size - Size) {
      return true;
    }
  }
  return false;
}

std::span<const UINT8> SmmRegionTable::RestOfRegion(UINT64 Address) const {
  for (const Area &Region : Regions_) {
    // The strict comparison leaves out the address just past the region, so a match holds at least
    // one byte, and an empty span can only mean that no region matched.
    if (Address >= Region.Start() && Address - Region.Start() < Region.Size) {
      const UINT64 Offset = Address - Region.Start();
      return {Region.Memory.get() + Offset, (std::size_t)(Region.Size - Offset)};
    }
  }
  return {};
}

}  // namespace emu
