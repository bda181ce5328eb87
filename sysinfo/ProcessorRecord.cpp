// Processor (type 4) and cache (type 7) records: the processor lines, and
// what the cache line of each processor is later built from.
#include "lib/Pool.h"
#include "lib/Print.h"
#include "lib/Ucs2String.h"
#include "sysinfo/InfoText.h"
#include "sysinfo/RefreshState.h"

// Fields of the processor record.
#define PROCESSOR_ID_OFFSET 0x08
#define PROCESSOR_VERSION_OFFSET 0x10
#define PROCESSOR_CURRENT_SPEED_OFFSET 0x16
#define PROCESSOR_L1_CACHE_HANDLE_OFFSET 0x1A
#define PROCESSOR_L2_CACHE_HANDLE_OFFSET 0x1C
#define PROCESSOR_L3_CACHE_HANDLE_OFFSET 0x1E
#define NO_CACHE_HANDLE 0xFFFF

// Fields of the cache record.
#define CACHE_CONFIGURATION_OFFSET 0x05
#define CACHE_INSTALLED_SIZE_OFFSET 0x09
#define CACHE_SYSTEM_TYPE_OFFSET 0x11

// The speed fits the template "XXXX MHz": at most four digits.
#define SPEED_TEXT_CHARACTERS 9
#define SPEED_DIGITS 4
#define STEPPING_TEXT_CHARACTERS 2

static VOID SetSteppingInfo(INFO_STRING_PROTOCOL *InfoString, UINT32 ItemId, const SMBIOS_RECORD *Record) {
  if (SmbiosFieldPresent(Record, PROCESSOR_ID_OFFSET, sizeof(UINT32))) {
    UINT32 Stepping = SmbiosDword(Record, PROCESSOR_ID_OFFSET) & 0xF;
    SetFormattedInfo(InfoString, ItemId, STEPPING_TEXT_CHARACTERS, u"%X", Stepping);
  }
}

static VOID SetSpeedInfo(INFO_STRING_PROTOCOL *InfoString, UINT32 ItemId, const SMBIOS_RECORD *Record) {
  if (!SmbiosFieldPresent(Record, PROCESSOR_CURRENT_SPEED_OFFSET, sizeof(UINT16))) {
    return;
  }
  CHAR16 *Text = (CHAR16 *)PoolAllocZeroed(SPEED_TEXT_CHARACTERS * sizeof(CHAR16));
  if (Text == NULL) {
    return;
  }
  UINT16 Speed = SmbiosWord(Record, PROCESSOR_CURRENT_SPEED_OFFSET);
  ValueToUcs2(Text, SPEED_TEXT_CHARACTERS * sizeof(CHAR16), 0, Speed, SPEED_DIGITS);
  Ucs2Append(Text, SPEED_TEXT_CHARACTERS, u" MHz");
  SetInfoText(InfoString, ItemId, Text);
  PoolFreeAndClear(&Text);
}

static VOID SetMicrocodeInfo(INFO_STRING_PROTOCOL *InfoString, UINT32 ItemId) {
  CHAR16 Text[MICROCODE_TEXT_CHARACTERS];
  if (FormatMicrocodeRevision(Text)) {
    SetInfoText(InfoString, ItemId, Text);
  }
}

// Only the first two processor records count.
VOID RefreshProcessorRecord(SYSINFO_REFRESH *Refresh, const SMBIOS_RECORD *Record) {
  if (Refresh->ProcessorCount >= SYSINFO_PROCESSOR_COUNT) {
    return;
  }
  UINTN Index = Refresh->ProcessorCount++;
  PROCESSOR_ENTRY *Processor = &Refresh->Processors[Index];
  Processor->L1CacheHandle = SmbiosWord(Record, PROCESSOR_L1_CACHE_HANDLE_OFFSET, NO_CACHE_HANDLE);
  Processor->L2CacheHandle = SmbiosWord(Record, PROCESSOR_L2_CACHE_HANDLE_OFFSET, NO_CACHE_HANDLE);
  Processor->L3CacheHandle = SmbiosWord(Record, PROCESSOR_L3_CACHE_HANDLE_OFFSET, NO_CACHE_HANDLE);
  Refresh->CpuFlags[Index] = 1;

  PROCESSOR_INFO_ITEM_IDS Ids;
  ProcessorInfoItemIds(Index, &Ids);
  SetSmbiosStringInfo(Refresh->InfoString, Ids.Type, Record, PROCESSOR_VERSION_OFFSET);
  SetSteppingInfo(Refresh->InfoString, Ids.Stepping, Record);
  SetSpeedInfo(Refresh->InfoString, Ids.Speed, Record);
  SetMicrocodeInfo(Refresh->InfoString, Ids.Microcode);
}

// The list of a cache by the two low bits of its configuration: 2 level 3,
// 1 level 2, 0 and 3 level 1, data or other by the system cache type.
static CACHE_LIST *CacheListOf(CACHE_LISTS *Caches, UINT8 Level, UINT8 SystemCacheType) {
  switch (Level) {
    case 2:
      return &Caches->Level3;
    case 1:
      return &Caches->Level2;
    default:
      return SystemCacheType == CACHE_TYPE_DATA ? &Caches->Level1Data : &Caches->Level1Other;
  }
}

// Each list keeps its first two records.
VOID RefreshCacheRecord(SYSINFO_REFRESH *Refresh, const SMBIOS_RECORD *Record) {
  CACHE_ENTRY Entry;
  Entry.Handle = SmbiosRecordHandle(Record);
  Entry.Level = (UINT8)(SmbiosWord(Record, CACHE_CONFIGURATION_OFFSET) & 0x3);
  Entry.SystemCacheType = SmbiosByte(Record, CACHE_SYSTEM_TYPE_OFFSET);
  Entry.InstalledSize = SmbiosWord(Record, CACHE_INSTALLED_SIZE_OFFSET);
  CACHE_LIST *List = CacheListOf(&Refresh->Caches, Entry.Level, Entry.SystemCacheType);
  if (List->Count < SYSINFO_CACHE_LIST_SIZE) {
    List->Entries[List->Count++] = Entry;
  }
}
