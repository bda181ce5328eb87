// The processor lines: item ids by processor, and the cache line built from
// the cache records that belong to a processor.
#include "sysinfo/ProcessorInfo.h"

#include "lib/Print.h"
#include "sysinfo/InfoText.h"

// The speed item of processor 0 and 1; the other items lie around it.
static const UINT32 ProcessorSpeedItemTable[SYSINFO_PROCESSOR_COUNT] = {0x2E, 0x2F};

EFI_STATUS ProcessorInfoItemIds(UINTN Index, PROCESSOR_INFO_ITEM_IDS *Ids) {
  if (Index >= SYSINFO_PROCESSOR_COUNT || Ids == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  UINT32 Base = ProcessorSpeedItemTable[Index];
  Ids->Type = Base - 2;
  Ids->Cache = Base - 4;
  Ids->Speed = Base;
  Ids->Stepping = Base + 2;
  Ids->Microcode = Base + 4;
  return EFI_SUCCESS;
}

const CHAR16 CacheSizeUnitTable[CACHE_SIZE_UNIT_COUNT][CACHE_SIZE_UNIT_CHARACTERS] = {u"", u" KB", u" MB", u" GB"};

// Bit 15 of the raw word selects 64 KB granules, otherwise kilobytes.
VOID FormatCacheSize(CHAR16 *Buffer, UINT16 SizeWord) {
  UINT32 Size = (SizeWord & 0x8000) != 0 ? (UINT32)(SizeWord & 0x7FFF) * 64 : SizeWord;
  UINTN Unit = 0;
  if (Size != 0) {
    Unit = 1;
    while ((Size & 0x3FF) == 0 && Unit < CACHE_SIZE_UNIT_COUNT - 1) {
      Size >>= 10;
      Unit++;
    }
  }
  FormatUcs2(Buffer, CACHE_SIZE_TEXT_CHARACTERS * sizeof(CHAR16), u"%d%s", Size, CacheSizeUnitTable[Unit]);
}

#define CACHE_LINE_CHARACTERS 48
#define NO_FALLBACK_TYPE 0

// The size word of the last entry of List that is the cache Handle, or,
// with a fallback type, any level-1 cache of that type; Size when none is.
static UINT16 MatchedCacheSize(const CACHE_LIST *List, UINT16 Handle, UINT8 FallbackType, UINT16 Size) {
  for (UINTN Index = 0; Index < List->Count; Index++) {
    const CACHE_ENTRY *Entry = &List->Entries[Index];
    BOOLEAN Fallback = FallbackType != NO_FALLBACK_TYPE && Entry->Level == 0 && Entry->SystemCacheType == FallbackType;
    if (Entry->Handle == Handle || Fallback) {
      Size = Entry->InstalledSize;
    }
  }
  return Size;
}

static VOID FormatProcessorCacheLine(INFO_STRING_PROTOCOL *InfoString, UINTN Index, const PROCESSOR_ENTRY *Processor,
                                     const CACHE_LISTS *Caches) {
  UINT16 Data = MatchedCacheSize(&Caches->Level1Data, Processor->L1CacheHandle, CACHE_TYPE_DATA, 0);
  UINT16 Instruction = MatchedCacheSize(&Caches->Level1Other, Processor->L1CacheHandle, CACHE_TYPE_INSTRUCTION, 0);
  UINT16 Level2 = MatchedCacheSize(&Caches->Level2, Processor->L2CacheHandle, NO_FALLBACK_TYPE, 0);
  UINT16 Level3 = MatchedCacheSize(&Caches->Level3, Processor->L3CacheHandle, NO_FALLBACK_TYPE, 0);

  // Level 1 adds the two raw words as they are, before decoding.
  CHAR16 Texts[3][CACHE_SIZE_TEXT_CHARACTERS];
  FormatCacheSize(Texts[0], (UINT16)(Data + Instruction));
  FormatCacheSize(Texts[1], Level2);
  FormatCacheSize(Texts[2], Level3);

  PROCESSOR_INFO_ITEM_IDS Ids;
  ProcessorInfoItemIds(Index, &Ids);
  SetFormattedInfo(InfoString, Ids.Cache, CACHE_LINE_CHARACTERS, u"%s / %s / %s", Texts[0], Texts[1], Texts[2]);
}

VOID FormatProcessorCaches(INFO_STRING_PROTOCOL *InfoString, const PROCESSOR_ENTRY *Processors, UINTN Count,
                           const CACHE_LISTS *Caches, const UINT8 *PresenceFlags) {
  for (UINTN Index = 0; Index < Count && Index < SYSINFO_PROCESSOR_COUNT; Index++) {
    if (PresenceFlags[Index] != 0) {
      FormatProcessorCacheLine(InfoString, Index, &Processors[Index], Caches);
    }
  }
}
