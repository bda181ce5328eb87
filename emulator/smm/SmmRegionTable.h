// The emulated notebook's SMM communication regions: page-aligned memory
// that SMM accepts as communication buffers, and the configuration table
// (gEdkiiPiSmmCommunicationRegionTableGuid) that lists them.
//
// The table, as the platform publishes it (SMM_COMMUNICATION_REGION_TABLE,
// platform/SmmCommunication.h): Version 1, NumberOfEntries, DescriptorSize
// 40, then one EFI_MEMORY_DESCRIPTOR per region, 40 bytes apart from offset
// 16: Type EfiConventionalMemory (free), PhysicalStart the region's
// address, NumberOfPages its size in 4096-byte pages.
// A caller claims a region by writing its entry's Type; SMM does not read
// the Types. Nor does it trust the rest of the table: a caller may write
// over it, but what SMM accepts is the memory allocated here, as recorded
// here. Addresses are host addresses, identity-mapped as physical ones.
//
// Built anew at every boot, with every region free and zero-filled.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "platform/SmmCommunication.h"

namespace emu {

class SmmRegionTable {
 public:
  // One region per element of Pages, of that many pages.
  explicit SmmRegionTable(const std::vector<UINT32> &Pages);
  ~SmmRegionTable();
  SmmRegionTable(const SmmRegionTable &) = delete;
  SmmRegionTable &operator=(const SmmRegionTable &) = delete;

  // What the configuration table points at.
  VOID *Table() { return Table_.data(); }
  // Entry Index of the table, as callers have left it.
  const EFI_MEMORY_DESCRIPTOR &Entry(std::size_t Index) const;

  std::size_t RegionCount() const { return Regions_.size(); }
  std::span<UINT8> Region(std::size_t Index) const;

  // Whether the Size bytes from Address lie inside one region.
  bool Contains(UINT64 Address, UINT64 Size) const;
  // The bytes from Address to the end of the region that holds Address;
  // empty when no region does.
  std::span<const UINT8> RestOfRegion(UINT64 Address) const;

 private:
  struct FreePages {
    void operator()(UINT8 *Memory) const;
  };
  struct Area {
    std::unique_ptr<UINT8, FreePages> Memory;
    UINT64 Size;
    UINT64 Start() const { return (UINT64)(UINTN)Memory.get(); }
  };

  std::vector<UINT64> Table_;  // 8-byte aligned, as the descriptors need
  std::vector<Area> Regions_;
};

}  // namespace emu
