// The system information refresh: runs once, when the platform installs
// its trigger protocol, and fills the information lines from SMBIOS,
// variables, the clock and the processor.
#include "sysinfo/SystemInfo.h"

#include "lib/HiiStrings.h"
#include "lib/Memory.h"
#include "platform/SetupProtocols.h"
#include "startup/Setup.h"
#include "sysinfo/MemoryModules.h"
#include "sysinfo/RefreshState.h"
#include "sysinfo/VariableInfoItems.h"

struct SYSINFO_TYPE_ROW {
  UINT8 Type;
  SYSINFO_RECORD_ACTION Action;
};

static const SYSINFO_TYPE_ROW RefreshTypeTable[] = {
    {0, RefreshBiosRecord},       {1, RefreshSystemRecord},        {2, RefreshBoardRecord},
    {3, RefreshChassisRecord},    {4, RefreshProcessorRecord},     {7, RefreshCacheRecord},
    {19, RefreshMemoryRangeRecord}, {17, RefreshMemoryDeviceRecord}, {22, RefreshBatteryRecord},
};

static VOID VisitRefreshRecord(VOID *Context, const SMBIOS_RECORD *Record) {
  for (UINTN Index = 0; Index < ARRAY_COUNT(RefreshTypeTable); Index++) {
    if (RefreshTypeTable[Index].Type == SmbiosRecordType(Record)) {
      RefreshTypeTable[Index].Action((SYSINFO_REFRESH *)Context, Record);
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
  EFI_SMBIOS_PROTOCOL *Smbios = NULL;
  INFO_STRING_PROTOCOL *InfoString = NULL;
  if (!EFI_ERROR(gBS->LocateProtocol(&gEfiSmbiosProtocolGuid, NULL, (VOID **)&Smbios)) && Smbios != NULL &&
      !EFI_ERROR(gBS->LocateProtocol(&gInfoStringProtocolGuid, NULL, (VOID **)&InfoString)) &&
      InfoString != NULL) {
    // Every line the refresh writes is found through the package lists'
    // GUIDs, which do not change while it runs: they are read once.
    HiiHandleCacheBegin();
    RefreshSystemInfo(Smbios, InfoString, Context != NULL);
    HiiHandleCacheEnd();
  }
  gBS->CloseEvent(Event);
}
