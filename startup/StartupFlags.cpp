// The start-up flag variables other than PlatformSupport: zeros with a few
// bytes set from HddOptions and the platform's security state.
#include "lib/Pool.h"
#include "lib/Protocol.h"
#include "lib/Variable.h"
#include "platform/VendorProtocols.h"
#include "startup/Setup.h"
#include "startup/StartupFlags.h"

namespace {

VOID WriteFlagVariable(const CHAR16 *Name, UINTN Size, const UINT8 *Bytes) {
  gRT->SetVariable(Name, &gSetupVariableGuid, STARTUP_FLAG_ATTRIBUTES, Size, Bytes);
}

// Whether HddOptions puts the storage controller in RAID mode. A variable
// of no bytes at all has no mode byte to read.
BOOLEAN HddOptionsSelectRaid() {
  VOID *Options = NULL;
  UINTN Size = 0;
  BOOLEAN Raid = FALSE;
  if (!EFI_ERROR(VariableReadAlloc(u"HddOptions", &gSetupVariableGuid, &Options, &Size)) && Size >= 1) {
    Raid = *static_cast<UINT8 *>(Options) == HDD_OPTIONS_MODE_RAID;
  }
  PoolFreeAndClear(&Options);
  return Raid;
}

VOID WriteSetupMemFlags() {
  UINT8 Flags[SETUP_MEM_FLAGS_SIZE] = {};
  Flags[SETUP_MEM_FLAGS_RAID_BYTE] = HddOptionsSelectRaid() ? 1 : 0;
  WriteFlagVariable(u"SetupMemFlags", sizeof(Flags), Flags);
}

VOID WriteSecurityMemFlags() {
  UINT8 Flags[SECURITY_MEM_FLAGS_SIZE] = {};
  Flags[SECURITY_MEM_FLAGS_STATE_BYTE] = ReadSecurityStateByte();
  Flags[SECURITY_MEM_FLAGS_KEYS_BYTE] = 1;
  WriteFlagVariable(u"SecurityMemFlags", sizeof(Flags), Flags);
}

// The display variables start as zeros. One that another component has
// already written in this boot, with its full size and the attributes
// written here, keeps its value: the forms then show what that component
// decided. Any other is written afresh as zeros; one that exists with other
// attributes (a non-volatile one would outlive the boot) is deleted first,
// since a variable cannot be rewritten with attributes other than its own.
struct DISPLAY_VARIABLE {
  const CHAR16 *Name;
  UINTN Size;
};
constexpr DISPLAY_VARIABLE DisplayVariables[] = {
    {u"MudAndSysIdsDisplay", MUD_AND_SYS_IDS_DISPLAY_SIZE},
    {u"RestoreApplyDisplay", RESTORE_APPLY_DISPLAY_SIZE},
    {u"PwDisplay", PW_DISPLAY_SIZE},
};
constexpr UINTN DisplayVariableMaxSize = 4;
static_assert(RESTORE_APPLY_DISPLAY_SIZE <= DisplayVariableMaxSize);

enum DISPLAY_STATE { DisplayAbsent, DisplayKept, DisplayOfOwnAttributes, DisplayOfOtherAttributes };

// The value is read whole (it is at most DisplayVariableMaxSize bytes), so
// its attributes are known for certain; a larger one counts as having other
// attributes unless the store said otherwise with EFI_BUFFER_TOO_SMALL.
DISPLAY_STATE ReadDisplayState(const DISPLAY_VARIABLE &Variable) {
  UINT8 Value[DisplayVariableMaxSize];
  UINTN Size = sizeof(Value);
  UINT32 Attributes = 0;
  EFI_STATUS Status = gRT->GetVariable(Variable.Name, &gSetupVariableGuid, &Attributes, &Size, Value);
  if (Status != EFI_SUCCESS && Status != EFI_BUFFER_TOO_SMALL) {
    return DisplayAbsent;
  }
  if (Attributes != STARTUP_FLAG_ATTRIBUTES) {
    return DisplayOfOtherAttributes;
  }
  return Status == EFI_SUCCESS && Size == Variable.Size ? DisplayKept : DisplayOfOwnAttributes;
}

VOID WriteDisplayVariables() {
  const UINT8 Zeros[DisplayVariableMaxSize] = {};
  for (const DISPLAY_VARIABLE &Variable : DisplayVariables) {
    const DISPLAY_STATE State = ReadDisplayState(Variable);
    if (State == DisplayKept) {
      continue;
    }
    if (State == DisplayOfOtherAttributes) {
      gRT->SetVariable(Variable.Name, &gSetupVariableGuid, 0, 0, NULL);
    }
    WriteFlagVariable(Variable.Name, Variable.Size, Zeros);
  }
}

}  // namespace

UINT8 ReadSecurityStateByte() {
  VOID *Interface = LocateInterface(&gSecurityStateProtocolGuid);
  if (Interface == NULL) {
    return 0;
  }
  return (UINT8)(static_cast<SECURITY_STATE_PROTOCOL *>(Interface)->GetSecurityState() & 0xFF);
}

VOID StartupFlagVariables() {
  BuildPlatformSupport();
  const UINT8 MiscMemFlags[SETUP_MISC_MEM_FLAGS_SIZE] = {};
  WriteFlagVariable(u"SetupMiscMemFlags", sizeof(MiscMemFlags), MiscMemFlags);
  WriteSetupMemFlags();
  WriteSecurityMemFlags();
  WriteDisplayVariables();
}
