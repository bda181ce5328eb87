// The processor lines: their item ids, the cache records that belong to a
// processor, and the cache sizes as text.
#pragma once

#include "platform/VendorProtocols.h"

#define SYSINFO_PROCESSOR_COUNT 2
#define SYSINFO_CACHE_LIST_SIZE 2

// The item ids of one processor's lines.
struct PROCESSOR_INFO_ITEM_IDS {
  UINT32 Type;
  UINT32 Cache;
  UINT32 Speed;
  UINT32 Stepping;
  UINT32 Microcode;
};

// Processor Index 0 or 1; EFI_INVALID_PARAMETER for any other.
EFI_STATUS ProcessorInfoItemIds(UINTN Index, PROCESSOR_INFO_ITEM_IDS *Ids);

// What a processor record (type 4) tells about its caches. A record too old
// to carry the cache handles has 0xFFFF, "no cache", in them.
struct PROCESSOR_ENTRY {
  UINT16 L1CacheHandle;
  UINT16 L2CacheHandle;
  UINT16 L3CacheHandle;
};

// What a cache record (type 7) tells.
struct CACHE_ENTRY {
  UINT16 Handle;
  UINT8 Level;            // the two low bits of Cache Configuration
  UINT8 SystemCacheType;  // 3 instruction, 4 data
  UINT16 InstalledSize;   // the raw size word
};

struct CACHE_LIST {
  CACHE_ENTRY Entries[SYSINFO_CACHE_LIST_SIZE];
  UINTN Count;
};

// The first two cache records of each kind.
struct CACHE_LISTS {
  CACHE_LIST Level3;
  CACHE_LIST Level2;
  CACHE_LIST Level1Data;
  CACHE_LIST Level1Other;
};

#define CACHE_TYPE_INSTRUCTION 3
#define CACHE_TYPE_DATA 4

// The unit suffixes of a cache size, by the number of times it was divided
// by 1024 plus one; index 0 for a size of 0. Each is held in the table
// itself, terminator included.
#define CACHE_SIZE_UNIT_COUNT 4
#define CACHE_SIZE_UNIT_CHARACTERS 4
extern const CHAR16 CacheSizeUnitTable[CACHE_SIZE_UNIT_COUNT][CACHE_SIZE_UNIT_CHARACTERS];

// Buffer of CACHE_SIZE_TEXT_CHARACTERS characters: the size that the raw
// word gives, in the largest unit that divides it evenly.
#define CACHE_SIZE_TEXT_CHARACTERS 12
VOID FormatCacheSize(CHAR16 *Buffer, UINT16 SizeWord);

// The "Cache Size (L1/L2/L3)" line of each present processor of the first
// Count.
VOID FormatProcessorCaches(INFO_STRING_PROTOCOL *InfoString, const PROCESSOR_ENTRY *Processors, UINTN Count,
                           const CACHE_LISTS *Caches, const UINT8 *PresenceFlags);
