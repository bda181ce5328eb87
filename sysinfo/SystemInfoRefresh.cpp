// The system information refresh: runs once, when the platform installs
// its trigger protocol, and fills the information lines from SMBIOS,
// variables, the clock and the processor.
#include "sysinfo/SystemInfo.h"

#include "lib/HiiStrings.h"
#include "lib/Memory.h"
#include "lib/Protocol.h"
#include "platform/SetupProtocols.h"
#include "startup/Setup.h"
#include "sysinfo/MemoryModules.h"
#include "sysinfo/RefreshState.h"
#include "sysinfo/VariableInfoItems.h"

// The SMBIOS record types the refresh reads and, at the same index, the
// routine that reads each: two arrays, so that no row pads a type byte out
// to a pointer's width.
static const UINT8 RefreshTypes[] = {0, 1, 2, 3, 4, 7, 19, 17, 22};
static const SYSINFO_RECORD_ACTION RefreshTypeTable[] = {
    RefreshBiosRecord,      RefreshSystemRecord,      RefreshBoardRecord,
    RefreshChassisRecord,   RefreshProcessorRecord,   RefreshCacheRecord,
    RefreshMemoryRangeRecord, RefreshMemoryDeviceRecord, RefreshBatteryRecord,
};
static_assert(ARRAY_COUNT(RefreshTypeTable) == ARRAY_COUNT(RefreshTypes));

static VOID VisitRefreshRecord(VOID *Context, const SMBIOS_RECORD *Record) {
  for (UINTN Index = 0; Index < ARRAY_COUNT(RefreshTypes); Index++) {
    if (RefreshTypes[Index] == SmbiosRecordType(Record)) {
      RefreshTypeTable[Index]((SYSINFO_REFRESH *)Context, Record);
      return;
    }
  }
}

// The processor bytes as found; the memory counts start at zero and are
// filled by the memory module lines later in the same refresh.
static VOID WriteCpuFlags(const SYSINFO_REFRESH *Refresh) {
  gRT->SetVariable(u"KqCpuFlags", &gSetupVariableGuid, KQ_CPU_FLAGS_ATTRIBUTES, KQ_CPU_FLAGS_SIZE,
                   Refresh->CpuFlags);
}

// The processor caches, feature byte and build id are filled only when the
// form sets were handed over.
static VOID RefreshSystemInfo(EFI_SMBIOS_PROTOCOL *Smbios, INFO_STRING_PROTOCOL *InfoString, BOOLEAN FormSets) {
  SYSINFO_REFRESH Refresh;
  MemZero(&Refresh, sizeof(Refresh));
  Refresh.InfoString = InfoString;
  WalkSmbiosRecords(Smbios, VisitRefreshRecord, &Refresh);
  ShowMemorySize(&Refresh);
  WriteCpuFlags(&Refresh);
  if (FormSets) {
    FormatProcessorCaches(InfoString, Refresh.Processors, Refresh.ProcessorCount, &Refresh.Caches,
                          Refresh.CpuFlags);
    RefreshFeatureByte(InfoString);
    RefreshBuildId(InfoString);
  }
  RefreshBornOnDate(InfoString);
  RefreshMemoryModuleInfo(InfoString);
  RefreshInstallDate(InfoString);
}

VOID EFIAPI SystemInfoRefresh(EFI_EVENT Event, VOID *Context) {
  EFI_SMBIOS_PROTOCOL *Smbios = (EFI_SMBIOS_PROTOCOL *)LocateInterface(&gEfiSmbiosProtocolGuid);
  INFO_STRING_PROTOCOL *InfoString = NULL;
  if (Smbios != NULL &&
      (InfoString = (INFO_STRING_PROTOCOL *)LocateInterface(&gInfoStringProtocolGuid)) != NULL) {
    // Every line the refresh writes is found through the package lists'
    // GUIDs, which do not change while it runs: they are read once.
    HiiHandleCacheBegin();
    RefreshSystemInfo(Smbios, InfoString, Context != NULL);
    HiiHandleCacheEnd();
  }
  gBS->CloseEvent(Event);
}
