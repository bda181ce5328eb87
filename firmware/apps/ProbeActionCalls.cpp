/*
 * Gives the action probes their calls into the running firmware, all through one system table
 * pointer that ActionsBind must set before any other function here runs. A form set is reached by
 * finding the handle whose device path carries its GUID; its Callback is then called directly,
 * while store reads and saves build a configuration request from that path and go through the
 * Config Routing protocol. State that must outlive a call sits in UEFI variables: the text mode
 * flag, the dialog script and the probe's phase. Two further functions walk the whole variable
 * list, to search it for bytes or to count names with a given suffix.
 */
#include "firmware/apps/ProbeActionCalls.h"

#include "firmware/apps/Console.h"
#include "firmware/companion/DialogScript.h"
#include "platform/DevicePath.h"
#include "platform/HiiConfigAccess.h"
#include "platform/HiiConfigRouting.h"
#include "platform/SetupProtocols.h"

namespace {

EFI_SYSTEM_TABLE *System;

// Namespace of the phase variable. A record written under another GUID or name would not be found
// after a restart, and the probe would begin again at phase 0.
constexpr EFI_GUID ProbePhaseGuid = {0x2B7E9C14, 0x6D3F, 0x4A58, {0x81, 0x2C, 0x5E, 0x90, 0x3D, 0x7A, 0x1B, 0x46}};
const CHAR16 PhaseName[] = u"SetupActionsProbePhase";
const CHAR16 HexDigits[] = u"0123456789abcdef";
const CHAR16 CopySuffix[] = u"_CUSTOM_BS";

VOID *Allocate(UINTN Size) {
  VOID *Buffer = NULL;
  return System->BootServices->AllocatePool(EfiBootServicesData, Size, &Buffer) == EFI_SUCCESS ? Buffer : NULL;
}

// Accepts null, so callers can release on every path without tracking which allocation succeeded.
VOID Free(VOID *Buffer) {
  if (Buffer != NULL) {
    System->BootServices->FreePool(Buffer);
  }
}

UINTN TextLength(const CHAR16 *Text) {
  UINTN Length = 0;
  while (Text[Length] != 0) {
    Length++;
  }
  return Length;
}

// Walks all handles with a Config Access instance and stops at the first whose device path starts
// with a vendor hardware node holding FormSetGuid. The path given through PathOut is the one
// installed on the handle, not a copy, so callers must not free it.
EFI_HII_CONFIG_ACCESS_PROTOCOL *FindAccess(const EFI_GUID &FormSetGuid, EFI_DEVICE_PATH_PROTOCOL **PathOut) {
  UINTN Count = 0;
  EFI_HANDLE *Handles = NULL;
  EFI_BOOT_SERVICES *Boot = System->BootServices;
  if (Boot->LocateHandleBuffer(ByProtocol, &gEfiHiiConfigAccessProtocolGuid, NULL, &Count, &Handles) != EFI_SUCCESS) {
    return NULL;
  }
  EFI_HII_CONFIG_ACCESS_PROTOCOL *Found = NULL;
  for (UINTN Index = 0; Index < Count && Found == NULL; Index++) {
    VENDOR_DEVICE_PATH *Path = NULL;
    // The type and subtype are tested before the GUID because only a vendor node has a GUID at
    // that place; other nodes have a different layout.
    if (Boot->HandleProtocol(Handles[Index], &gEfiDevicePathProtocolGuid, (VOID **)&Path) != EFI_SUCCESS ||
        Path->Header.Type != HARDWARE_DEVICE_PATH || Path->Header.SubType != HW_VENDOR_DP ||
        !GuidEquals(Path->Guid, FormSetGuid)) {
      continue;
    }
    if (Boot->HandleProtocol(Handles[Index], &gEfiHiiConfigAccessProtocolGuid, (VOID **)&Found) != EFI_SUCCESS) {
      Found = NULL;
    }
    if (PathOut != NULL) {
      *PathOut = &Path->Header;
    }
  }
  // Frees only the handle array; the interface and path pointers found through it stay valid.
  Boot->FreePool(Handles);
  return Found;
}

void AppendText(CHAR16 **At, const CHAR16 *Text) {
  while (*Text != 0) {
    *(*At)++ = *Text++;
  }
}

void AppendHexBytes(CHAR16 **At, const UINT8 *Bytes, UINTN Count) {
  for (UINTN Index = 0; Index < Count; Index++) {
    *(*At)++ = HexDigits[Bytes[Index] >> 4];
    *(*At)++ = HexDigits[Bytes[Index] & 0xF];
  }
}

// Counts the end node too, since the PATH element must carry the complete path: a 20-byte vendor
// node and the 4-byte end node give 24.
UINTN DevicePathSize(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  const UINT8 *Node = (const UINT8 *)Path;
  while (!IsDevicePathEndEntire((const EFI_DEVICE_PATH_PROTOCOL *)Node)) {
    Node += DevicePathNodeLength((const EFI_DEVICE_PATH_PROTOCOL *)Node);
  }
  return (UINTN)(Node - (const UINT8 *)Path) + sizeof(EFI_DEVICE_PATH_PROTOCOL);
}

// GUID=..&NAME=..&PATH=..&OFFSET=0&WIDTH=<size> in a new pool string.
CHAR16 *BuildRequest(const EFI_GUID &Guid, const CHAR16 *Name, const EFI_DEVICE_PATH_PROTOCOL *Path, UINT16 Size) {
  const UINTN PathSize = DevicePathSize(Path);
  // Upper bound in characters: two hex digits per GUID and path byte, four per name character, and
  // 64 for the fixed words and the four width digits, which need 37. A longer literal below must
  // still fit in that reserve.
  const UINTN Length = 64 + 2 * sizeof(EFI_GUID) + 4 * TextLength(Name) + 2 * PathSize;
  CHAR16 *Request = (CHAR16 *)Allocate((Length + 1) * sizeof(CHAR16));
  if (Request == NULL) {
    return NULL;
  }
  CHAR16 *At = Request;
  AppendText(&At, u"GUID=");
  AppendHexBytes(&At, (const UINT8 *)&Guid, sizeof(EFI_GUID));
  AppendText(&At, u"&NAME=");
  for (const CHAR16 *Char = Name; *Char != 0; Char++) {
    // Name characters are written high byte first, so u"K" (0x4B) becomes "004b". The GUID and the
    // path are written in memory order instead.
    const UINT8 Pair[2] = {(UINT8)(*Char >> 8), (UINT8)(*Char & 0xFF)};
    AppendHexBytes(&At, Pair, 2);
  }
  AppendText(&At, u"&PATH=");
  AppendHexBytes(&At, (const UINT8 *)Path, PathSize);
  AppendText(&At, u"&OFFSET=0&WIDTH=");
  // The width is also high byte first: a 16-byte store gives "0010".
  const UINT8 Width[2] = {(UINT8)(Size >> 8), (UINT8)Size};
  AppendHexBytes(&At, Width, 2);
  *At = 0;
  return Request;
}

// Ends Results before its second configuration (the ALTCFG defaults).
VOID CutDefaults(CHAR16 *Results) {
  const CHAR16 Marker[] = u"&GUID=";
  // The first configuration opens with "GUID=" without an ampersand, so the first "&GUID=" found
  // is where the next one begins.
  for (UINTN At = 1; Results[At] != 0; At++) {
    UINTN Match = 0;
    while (Marker[Match] != 0 && Results[At + Match] == Marker[Match]) {
      Match++;
    }
    if (Marker[Match] == 0) {
      Results[At] = 0;
      return;
    }
  }
}

// Plain byte search at every offset, with no alignment assumed. An empty needle matches nothing,
// and a haystack shorter than the needle ends the loop at once.
BOOLEAN Contains(const UINT8 *Haystack, UINTN HaystackSize, const UINT8 *Needle, UINTN NeedleSize) {
  for (UINTN Start = 0; NeedleSize != 0 && Start + NeedleSize <= HaystackSize; Start++) {
    UINTN Match = 0;
    while (Match < NeedleSize && Haystack[Start + Match] == Needle[Match]) {
      Match++;
    }
    if (Match == NeedleSize) {
      return TRUE;
    }
  }
  return FALSE;
}

BOOLEAN EndsWith(const CHAR16 *Name, const CHAR16 *Suffix) {
  const UINTN Length = TextLength(Name);
  const UINTN SuffixLength = TextLength(Suffix);
  // Keeps the subtraction below from wrapping, and also rejects a name that is nothing but the
  // suffix, as no store name would precede it.
  if (Length <= SuffixLength) {
    return FALSE;
  }
  for (UINTN Index = 0; Index < SuffixLength; Index++) {
    if (Name[Length - SuffixLength + Index] != Suffix[Index]) {
      return FALSE;
    }
  }
  return TRUE;
}

}  // namespace

VOID ActionsBind(EFI_SYSTEM_TABLE *SystemTable) { System = SystemTable; }

// Written without the non-volatile attribute, so the value is lost at a restart and each boot has
// to set it again.
EFI_STATUS ActionsSetTextMode(UINT8 Value) {
  return System->RuntimeServices->SetVariable(u"KQ_IsTextModeUefiDriver", &gSetupVariableGuid,
                                              EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS,
                                              sizeof(Value), &Value);
}

EFI_STATUS ActionsSetScript(const CHAR8 *Script) {
  UINTN Size = 0;
  while (Script != NULL && Script[Size] != 0) {
    Size++;
  }
  // The size leaves out the terminating zero. A null or empty script gives size 0, which makes
  // SetVariable delete the variable.
  return System->RuntimeServices->SetVariable(DialogScriptVariableName, &gDialogScriptVariableGuid,
                                              EFI_VARIABLE_BOOTSERVICE_ACCESS, Size, Script);
}

// The line is printed after Callback returns, so an action that restarts the machine leaves no
// such line. EFI_NOT_FOUND is reported when no handle matches the form set.
EFI_STATUS ActionsPress(const EFI_GUID &FormSetGuid, UINT16 QuestionId) {
  EFI_HII_CONFIG_ACCESS_PROTOCOL *Access = FindAccess(FormSetGuid, NULL);
  EFI_STATUS Status = EFI_NOT_FOUND;
  if (Access != NULL) {
    EFI_IFR_TYPE_VALUE Value;
    System->BootServices->SetMem(&Value, sizeof(Value), 0);
    Value.u8 = 1;
    EFI_BROWSER_ACTION_REQUEST Request = EFI_BROWSER_ACTION_REQUEST_NONE;
    Status = Access->Callback(Access, EFI_BROWSER_ACTION_CHANGED, QuestionId, EFI_IFR_TYPE_NUM_SIZE_8, &Value,
                              &Request);
  }
  ConsolePrint(u"ACTIONS CALLBACK ");
  ConsolePrintHex(QuestionId);
  ConsolePrint(u" ");
  ConsolePrintHex(Status);
  ConsoleNewLine();
  return Status;
}

CHAR16 *ActionsExtractStore(const EFI_GUID &FormSetGuid, const CHAR16 *Name, const EFI_GUID &Guid, UINT16 Size,
                            EFI_STATUS *Status) {
  EFI_DEVICE_PATH_PROTOCOL *Path = NULL;
  EFI_HII_CONFIG_ROUTING_PROTOCOL *Routing = NULL;
  EFI_STRING Results = NULL;
  EFI_STATUS Extract = EFI_NOT_FOUND;
  // FindAccess serves here only to obtain the path; the extraction itself goes through the routing
  // protocol, which picks the driver by the PATH in the request.
  if (FindAccess(FormSetGuid, &Path) != NULL &&
      System->BootServices->LocateProtocol((EFI_GUID *)&gEfiHiiConfigRoutingProtocolGuid, NULL, (VOID **)&Routing) ==
          EFI_SUCCESS) {
    CHAR16 *Request = BuildRequest(Guid, Name, Path, Size);
    EFI_STRING Progress = NULL;
    Extract = Request == NULL ? EFI_OUT_OF_RESOURCES : Routing->ExtractConfig(Routing, Request, &Progress, &Results);
    Free(Request);
  }
  if (Extract != EFI_SUCCESS || Results == NULL) {
    Free(Results);
    Results = NULL;
  } else {
    CutDefaults(Results);
  }
  // A success without a result string is turned into EFI_NOT_FOUND, so a caller that sees
  // EFI_SUCCESS also holds a string.
  if (Status != NULL) {
    *Status = Extract == EFI_SUCCESS && Results == NULL ? EFI_NOT_FOUND : Extract;
  }
  return Results;
}

EFI_STATUS ActionsRouteStore(const EFI_GUID &FormSetGuid, const CHAR16 *Name, const EFI_GUID &Guid, UINT16 Size) {
  EFI_STATUS Extract = EFI_NOT_FOUND;
  // Stays in the printed line when RouteConfig was not reached, which tells a skipped save from a
  // refused one.
  EFI_STATUS Route = EFI_NOT_STARTED;
  EFI_HII_CONFIG_ROUTING_PROTOCOL *Routing = NULL;
  CHAR16 *Results = ActionsExtractStore(FormSetGuid, Name, Guid, Size, &Extract);
  if (Results != NULL &&
      System->BootServices->LocateProtocol((EFI_GUID *)&gEfiHiiConfigRoutingProtocolGuid, NULL, (VOID **)&Routing) ==
          EFI_SUCCESS) {
    EFI_STRING Progress = NULL;
    Route = Routing->RouteConfig(Routing, Results, &Progress);
  }
  Free(Results);
  ConsolePrint(u"ACTIONS ROUTE ");
  ConsolePrint(Name);
  ConsolePrint(u" ");
  ConsolePrintHex(Extract);
  ConsolePrint(u" ");
  ConsolePrintHex(Route);
  ConsoleNewLine();
  // A failed extraction takes precedence, because the route status then says only that nothing was
  // started.
  return Extract == EFI_SUCCESS ? Route : Extract;
}

VOID ActionsReadPhase(ACTIONS_PHASE *Phase) {
  System->BootServices->SetMem(Phase, sizeof(*Phase), 0);
  UINTN Size = sizeof(*Phase);
  // A record of another size is treated as absent. The second clearing removes whatever a failed
  // or shorter read left behind, so the caller sees phase 0.
  if (System->RuntimeServices->GetVariable(PhaseName, &ProbePhaseGuid, NULL, &Size, Phase) != EFI_SUCCESS ||
      Size != sizeof(*Phase)) {
    System->BootServices->SetMem(Phase, sizeof(*Phase), 0);
  }
}

EFI_STATUS ActionsWritePhase(const ACTIONS_PHASE *Phase) {
  // Non-volatile, since the record has to survive the restarts between phases. Phase 0 passes size
  // 0, which deletes the variable.
  return System->RuntimeServices->SetVariable(PhaseName, &ProbePhaseGuid,
                                              EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS,
                                              Phase->Phase == 0 ? 0 : sizeof(*Phase), Phase);
}

// Every failure yields 0, including data larger than Capacity, so 0 does not prove that the
// variable is absent.
UINTN ActionsReadVariable(const CHAR16 *Name, const EFI_GUID &Guid, VOID *Data, UINTN Capacity, UINT32 *Attributes) {
  UINTN Size = Capacity;
  return System->RuntimeServices->GetVariable(Name, &Guid, Attributes, &Size, Data) == EFI_SUCCESS ? Size : 0;
}

UINTN ActionsVariablesHolding(const VOID *Needle, UINTN NeedleSize, UINTN *Scanned) {
  constexpr UINTN NameCapacity = 1024;
  constexpr UINTN DataCapacity = 128 * 1024;
  CHAR16 *Name = (CHAR16 *)Allocate(NameCapacity);
  UINT8 *Data = (UINT8 *)Allocate(DataCapacity);
  UINTN Holding = 0;
  *Scanned = 0;
  if (Name != NULL && Data != NULL) {
    // An empty name starts the enumeration. Afterwards Name and Guid carry the position from one
    // call to the next, so nothing in the loop may change them.
    Name[0] = 0;
    EFI_GUID Guid = {};
    for (;;) {
      // In bytes, as the call expects, so names of up to 511 characters and the terminator fit. It
      // is reset on each round because the call overwrites it with the size of the name it
      // returned.
      UINTN NameSize = NameCapacity;
      if (System->RuntimeServices->GetNextVariableName(&NameSize, Name, &Guid) != EFI_SUCCESS) {
        break;
      }
      (*Scanned)++;
      const UINTN Size = ActionsReadVariable(Name, Guid, Data, DataCapacity, NULL);
      // Data and name are joined by "or", so a variable with the needle in both counts once. When
      // the read gave 0 bytes, only the name can match.
      if (Contains(Data, Size, (const UINT8 *)Needle, NeedleSize) ||
          Contains((const UINT8 *)Name, TextLength(Name) * sizeof(CHAR16), (const UINT8 *)Needle, NeedleSize)) {
        Holding++;
      }
    }
  }
  Free(Name);
  Free(Data);
  return Holding;
}

UINTN ActionsCustomCopies() {
  constexpr UINTN NameCapacity = 1024;
  CHAR16 *Name = (CHAR16 *)Allocate(NameCapacity);
  UINTN Copies = 0;
  if (Name != NULL) {
    Name[0] = 0;
    EFI_GUID Guid = {};
    UINTN NameSize = NameCapacity;
    while (System->RuntimeServices->GetNextVariableName(&NameSize, Name, &Guid) == EFI_SUCCESS) {
      Copies += EndsWith(Name, CopySuffix) ? 1 : 0;
      // Restores the full buffer size; otherwise a short name would limit the room for the next
      // one.
      NameSize = NameCapacity;
    }
  }
  Free(Name);
  return Copies;
}

BOOLEAN ActionsStoreName(const FORM_DEFAULTS_STORE &Store, CHAR16 *Name, UINTN Capacity) {
  const UINTN Length = FormStoreWideName(Store, Name, Capacity);
  // A length equal to Capacity is refused as well, as it leaves no room for the terminator: with
  // 54 characters of room, the longest name accepted has 53.
  return Length != 0 && Length < Capacity;
}
