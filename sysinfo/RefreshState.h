// The state of one system information refresh, kept on the refresh's own
// stack, and the actions that fill it from the SMBIOS records.
#pragma once

#include "platform/VendorProtocols.h"
#include "sysinfo/ProcessorInfo.h"
#include "sysinfo/SmbiosReader.h"

// KqCpuFlags, written by the refresh and again by the memory slot lines:
// volatile, for boot and run time.
#define KQ_CPU_FLAGS_SIZE 6
#define KQ_CPU_FLAGS_ATTRIBUTES (EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS)
#define SYSINFO_BATTERY_COUNT 2

struct SYSINFO_REFRESH {
  INFO_STRING_PROTOCOL *InfoString;
  PROCESSOR_ENTRY Processors[SYSINFO_PROCESSOR_COUNT];
  UINTN ProcessorCount;
  CACHE_LISTS Caches;
  UINTN BatteryCount;
  UINTN MemoryRangeCount;  // type 19 records that gave a size
  UINT64 MemoryKilobytes;  // their sizes summed
  UINT8 CpuFlags[KQ_CPU_FLAGS_SIZE];  // the local copy of KqCpuFlags
};

typedef VOID (*SYSINFO_RECORD_ACTION)(SYSINFO_REFRESH *Refresh, const SMBIOS_RECORD *Record);

// One per SMBIOS record type that the refresh reads.
VOID RefreshBiosRecord(SYSINFO_REFRESH *Refresh, const SMBIOS_RECORD *Record);          // type 0
VOID RefreshSystemRecord(SYSINFO_REFRESH *Refresh, const SMBIOS_RECORD *Record);        // type 1
VOID RefreshBoardRecord(SYSINFO_REFRESH *Refresh, const SMBIOS_RECORD *Record);         // type 2
VOID RefreshChassisRecord(SYSINFO_REFRESH *Refresh, const SMBIOS_RECORD *Record);       // type 3
VOID RefreshProcessorRecord(SYSINFO_REFRESH *Refresh, const SMBIOS_RECORD *Record);     // type 4
VOID RefreshCacheRecord(SYSINFO_REFRESH *Refresh, const SMBIOS_RECORD *Record);         // type 7
VOID RefreshMemoryDeviceRecord(SYSINFO_REFRESH *Refresh, const SMBIOS_RECORD *Record);  // type 17
VOID RefreshMemoryRangeRecord(SYSINFO_REFRESH *Refresh, const SMBIOS_RECORD *Record);   // type 19
VOID RefreshBatteryRecord(SYSINFO_REFRESH *Refresh, const SMBIOS_RECORD *Record);       // type 22

// After the walk: the memory size line from the ranges summed, left alone
// when no range gave a size.
VOID ShowMemorySize(const SYSINFO_REFRESH *Refresh);

// The microcode revision of the running processor as upper-case hexadecimal
// into Buffer (MICROCODE_TEXT_CHARACTERS characters); FALSE, and nothing
// written, when PlatformSupport cannot be read.
#define MICROCODE_TEXT_CHARACTERS 17
BOOLEAN FormatMicrocodeRevision(CHAR16 *Buffer);
