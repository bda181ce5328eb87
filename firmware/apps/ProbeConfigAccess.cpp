// The probe's calls of ExtractConfig, RouteConfig and Callback.
#include "firmware/apps/ProbeConfigAccess.h"

#include "firmware/apps/Console.h"
#include "firmware/apps/ProbeRoutingRefusals.h"
#include "firmware/companion/SetupFormStores.h"
#include "platform/DevicePath.h"
#include "platform/HiiConfigAccess.h"
#include "platform/HiiConfigRouting.h"
#include "platform/SetupProtocols.h"

#define PART_LENGTH 64
#define NAME_MAX 128

// Each of the three probe entry functions sets this before calling a helper, since the helpers
// allocate, free and look up handles through it.
static EFI_BOOT_SERVICES *BootServices;
// Keeps the refusal probe to one run, on the first store whose ExtractConfig succeeds.
static BOOLEAN RefusalsProbed;

static const CHAR16 HexDigits[] = u"0123456789abcdef";

// The zero fill matters to callers that build text: the Append functions write no terminator and
// rely on the zeros that follow.
static VOID *AllocateZeroed(UINTN Size) {
  VOID *Buffer = NULL;
  if (BootServices->AllocatePool(EfiBootServicesData, Size, &Buffer) != EFI_SUCCESS) {
    return NULL;
  }
  BootServices->SetMem(Buffer, Size, 0);
  return Buffer;
}

static UINTN TextLength(const CHAR16 *Text) {
  UINTN Length = 0;
  while (Text[Length] != 0) {
    Length++;
  }
  return Length;
}

// Text in lines "<Tag> <Index> <part>" of at most PART_LENGTH characters.
static void PrintParts(const CHAR16 *Tag, UINTN Index, const CHAR16 *Text) {
  const UINTN Length = TextLength(Text);
  for (UINTN Start = 0; Start < Length; Start += PART_LENGTH) {
    CHAR16 Part[PART_LENGTH + 1];
    UINTN Count = 0;
    for (; Count < PART_LENGTH && Start + Count < Length; Count++) {
      Part[Count] = Text[Start + Count];
    }
    Part[Count] = 0;
    ConsolePrint(Tag);
    ConsolePrint(u" ");
    ConsolePrintDecimal(Index);
    ConsolePrint(u" ");
    ConsolePrint(Part);
    ConsoleNewLine();
  }
}

// Appends Count bytes as two hex digits each; At moves on.
static void AppendHexBytes(CHAR16 **At, const UINT8 *Bytes, UINTN Count) {
  for (UINTN Index = 0; Index < Count; Index++) {
    *(*At)++ = HexDigits[Bytes[Index] >> 4];
    *(*At)++ = HexDigits[Bytes[Index] & 0xF];
  }
}

static void AppendText(CHAR16 **At, const CHAR16 *Text) {
  while (*Text != 0) {
    *(*At)++ = *Text++;
  }
}

// Collects the digits from the lowest up, then writes them in reverse: 0x1A4 is gathered as 4, a,
// 1 and written as "1a4". Sixteen places hold any 64-bit value, and the do loop makes zero come
// out as "0" and not as nothing.
static void AppendHexNumber(CHAR16 **At, UINTN Value) {
  CHAR16 Digits[16];
  UINTN Count = 0;
  do {
    Digits[Count++] = HexDigits[Value & 0xF];
    Value >>= 4;
  } while (Value != 0);
  while (Count > 0) {
    *(*At)++ = Digits[--Count];
  }
}

// Size in bytes, including the end node. A 20-byte vendor node followed by the 4-byte end node
// gives 24, which becomes 48 digits in a request.
static UINTN DevicePathSize(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  const UINT8 *Node = (const UINT8 *)Path;
  while (!IsDevicePathEndEntire((const EFI_DEVICE_PATH_PROTOCOL *)Node)) {
    Node += DevicePathNodeLength((const EFI_DEVICE_PATH_PROTOCOL *)Node);
  }
  return (UINTN)(Node - (const UINT8 *)Path) + sizeof(EFI_DEVICE_PATH_PROTOCOL);
}

// The Config Access instance of a form set: the one on the handle whose
// device path is the vendor node of the form set's GUID.
struct FORM_SET_ACCESS {
  EFI_HII_CONFIG_ACCESS_PROTOCOL *Access;
  EFI_DEVICE_PATH_PROTOCOL *Path;
};

// Found is filled in only when this returns TRUE, so callers must test the result before they use
// it. Both pointers refer to the interfaces installed on the handle; they are not copies and the
// caller must not free them.
static BOOLEAN FindFormSetAccess(const EFI_GUID &FormSetGuid, FORM_SET_ACCESS *Found) {
  UINTN Count = 0;
  EFI_HANDLE *Handles = NULL;
  if (BootServices->LocateHandleBuffer(ByProtocol, &gEfiHiiConfigAccessProtocolGuid, NULL, &Count, &Handles) !=
      EFI_SUCCESS) {
    return FALSE;
  }
  BOOLEAN Match = FALSE;
  for (UINTN Index = 0; Index < Count && !Match; Index++) {
    VENDOR_DEVICE_PATH *Path = NULL;
    // The type and subtype are tested before the GUID, because only a vendor node has a GUID at
    // that place. Only the first node of the path is looked at.
    if (BootServices->HandleProtocol(Handles[Index], &gEfiDevicePathProtocolGuid, (VOID **)&Path) != EFI_SUCCESS ||
        Path->Header.Type != HARDWARE_DEVICE_PATH || Path->Header.SubType != HW_VENDOR_DP ||
        !GuidEquals(Path->Guid, FormSetGuid)) {
      continue;
    }
    // If the protocol cannot be opened, Match stays FALSE and the search goes on with the next
    // handle.
    Match = BootServices->HandleProtocol(Handles[Index], &gEfiHiiConfigAccessProtocolGuid,
                                         (VOID **)&Found->Access) == EFI_SUCCESS;
    Found->Path = &Path->Header;
  }
  BootServices->FreePool(Handles);
  return Match;
}

// GUID=..&NAME=..&PATH=..&OFFSET=0&WIDTH=<size>, in a new pool string: the
// GUID's and the path's bytes in memory order, the name's characters as
// four digits each.
static CHAR16 *BuildRequest(const FORM_DEFAULTS_STORE &Store, const CHAR16 *Name,
                            const EFI_DEVICE_PATH_PROTOCOL *Path) {
  const UINTN PathSize = DevicePathSize(Path);
  // The fixed text takes 33 characters and the width at most 16 digits, 49 in all, so the
  // allowance of 64 covers them. The other terms count two digits per GUID or path byte and four
  // per name character.
  const UINTN Length = 64 + 2 * sizeof(EFI_GUID) + 4 * TextLength(Name) + 2 * PathSize;
  CHAR16 *Request = (CHAR16 *)AllocateZeroed((Length + 1) * sizeof(CHAR16));
  if (Request == NULL) {
    return NULL;
  }
  CHAR16 *At = Request;
  AppendText(&At, u"GUID=");
  AppendHexBytes(&At, (const UINT8 *)&Store.Guid, sizeof(EFI_GUID));
  AppendText(&At, u"&NAME=");
  for (const CHAR16 *Char = Name; *Char != 0; Char++) {
    // High byte first, unlike the memory order used for the GUID and path: 'B' (0x0042) becomes
    // "0042".
    const UINT8 Pair[2] = {(UINT8)(*Char >> 8), (UINT8)(*Char & 0xFF)};
    AppendHexBytes(&At, Pair, 2);
  }
  AppendText(&At, u"&PATH=");
  AppendHexBytes(&At, (const UINT8 *)Path, PathSize);
  AppendText(&At, u"&OFFSET=0&WIDTH=");
  // The width is written in hex, so a store of 420 bytes asks for WIDTH=1a4.
  AppendHexNumber(&At, Store.Size);
  return Request;
}

// Progress is an offset in characters from the start of the string passed in. Callers give 0 for a
// NULL pointer too, so 0 alone does not tell the two cases apart.
static void PrintStatusLine(const CHAR16 *Tag, UINTN Index, EFI_STATUS Status, UINTN Progress) {
  ConsolePrint(Tag);
  ConsolePrint(u" ");
  ConsolePrintDecimal(Index);
  ConsolePrint(u" ");
  ConsolePrintHex(Status);
  ConsolePrint(u" ");
  ConsolePrintDecimal(Progress);
  ConsoleNewLine();
}

// VAR and VARDATA lines of the store's variable.
static void PrintVariable(EFI_RUNTIME_SERVICES *Runtime, UINTN Index, const CHAR16 *Name, const EFI_GUID &Guid) {
  UINTN Size = 0;
  UINT32 Attributes = 0;
  ConsolePrint(u"VAR ");
  ConsolePrintDecimal(Index);
  // Asks with a size of zero, so an existing variable with data answers EFI_BUFFER_TOO_SMALL and
  // sets Size. Any other status is printed as NONE. The line begun above is finished in whichever
  // branch is taken.
  if (Runtime->GetVariable(Name, &Guid, NULL, &Size, NULL) != EFI_BUFFER_TOO_SMALL) {
    ConsolePrint(u" NONE");
    ConsoleNewLine();
    return;
  }
  UINT8 *Bytes = (UINT8 *)AllocateZeroed(Size);
  // Two digits per byte plus a terminator, which the zero fill supplies.
  CHAR16 *Hex = (CHAR16 *)AllocateZeroed((2 * Size + 1) * sizeof(CHAR16));
  if (Bytes != NULL && Hex != NULL && Runtime->GetVariable(Name, &Guid, &Attributes, &Size, Bytes) == EFI_SUCCESS) {
    ConsolePrint(u" ");
    ConsolePrintHex(Attributes);
    ConsolePrint(u" ");
    ConsolePrintDecimal(Size);
    ConsoleNewLine();
    CHAR16 *At = Hex;
    AppendHexBytes(&At, Bytes, Size);
    PrintParts(u"VARDATA", Index, Hex);
  } else {
    ConsolePrint(u" UNREADABLE");
    ConsoleNewLine();
  }
  if (Bytes != NULL) BootServices->FreePool(Bytes);
  if (Hex != NULL) BootServices->FreePool(Hex);
}

// Where the configuration after the first one starts in Results (the
// defaults that the routing appends as ALTCFG sections): its "&GUID=", or
// the terminator.
static CHAR16 *SecondConfiguration(CHAR16 *Results) {
  static const CHAR16 Header[] = u"&GUID=";
  for (CHAR16 *At = Results; *At != 0; At++) {
    UINTN Matched = 0;
    while (Header[Matched] != 0 && At[Matched] == Header[Matched]) {
      Matched++;
    }
    if (Header[Matched] == 0) {
      return At;
    }
  }
  return Results + TextLength(Results);
}

// RouteConfig of Config, its status line tagged Tag.
static void Route(EFI_HII_CONFIG_ROUTING_PROTOCOL *Routing, const CHAR16 *Tag, UINTN Index, CHAR16 *Config) {
  // Starts at Config, so a driver that leaves Progress alone is shown as offset 0.
  EFI_STRING Progress = Config;
  const EFI_STATUS Status = Routing->RouteConfig(Routing, Config, &Progress);
  PrintStatusLine(Tag, Index, Status, Progress == NULL ? 0 : (UINTN)(Progress - Config));
}

// RouteConfig of the results as ExtractConfig gave them (ROUTE), and of
// their first configuration alone, the store's current values, as a
// browser saves them (ROUTE-VALUES).
static void RouteResults(EFI_HII_CONFIG_ROUTING_PROTOCOL *Routing, UINTN Index, CHAR16 *Results) {
  Route(Routing, u"ROUTE", Index, Results);
  CHAR16 *Cut = SecondConfiguration(Results);
  // The cut is made in place and undone afterwards, because ProbeStore goes on using the same
  // string.
  const CHAR16 Kept = *Cut;
  *Cut = 0;
  Route(Routing, u"ROUTE-VALUES", Index, Results);
  *Cut = Kept;
}

// ExtractConfig of Request, its status line tagged Tag and, when it
// answered, its results in parts tagged ResultTag. Returns the results
// (the caller frees them) or NULL.
static EFI_STRING Extract(EFI_HII_CONFIG_ROUTING_PROTOCOL *Routing, const CHAR16 *Tag, const CHAR16 *ResultTag,
                          UINTN Index, CHAR16 *Request) {
  EFI_STRING Progress = Request;
  EFI_STRING Results = NULL;
  const EFI_STATUS Status = Routing->ExtractConfig(Routing, Request, &Progress, &Results);
  PrintStatusLine(Tag, Index, Status, Progress == NULL ? 0 : (UINTN)(Progress - Request));
  if (Status != EFI_SUCCESS || Results == NULL) {
    return NULL;
  }
  PrintParts(ResultTag, Index, Results);
  return Results;
}

// ExtractConfig of the request's header alone (GUID, NAME, PATH): what the
// routing asks the driver for when a request names a store and nothing
// more.
static void ExtractHeaderOnly(EFI_HII_CONFIG_ROUTING_PROTOCOL *Routing, UINTN Index, CHAR16 *Request) {
  static const CHAR16 Offset[] = u"&OFFSET=";
  CHAR16 *Cut = Request;
  for (; *Cut != 0; Cut++) {
    UINTN Matched = 0;
    while (Offset[Matched] != 0 && Cut[Matched] == Offset[Matched]) {
      Matched++;
    }
    if (Offset[Matched] == 0) {
      break;
    }
  }
  const CHAR16 Kept = *Cut;
  *Cut = 0;
  EFI_STRING Results = Extract(Routing, u"EXTRACT-HEADER", u"RESULT-HEADER", Index, Request);
  if (Results != NULL) {
    BootServices->FreePool(Results);
  }
  *Cut = Kept;
}

// The request, the variable, ExtractConfig and RouteConfig of one store.
static void ProbeStore(EFI_SYSTEM_TABLE *SystemTable, EFI_HII_CONFIG_ROUTING_PROTOCOL *Routing, UINTN Index,
                       const FORM_DEFAULTS_STORE &Store) {
  CHAR16 Name[NAME_MAX + 1];
  FormStoreWideName(Store, Name, ARRAY_COUNT(Name));
  FORM_SET_ACCESS FormSet;
  // The path in FormSet is read only if the lookup succeeded; a failed lookup and a failed
  // allocation both end as a NULL request.
  CHAR16 *Request = FindFormSetAccess(Store.FormSetGuid, &FormSet) ? BuildRequest(Store, Name, FormSet.Path) : NULL;
  if (Request == NULL) {
    ConsolePrint(u"PROBE FAIL REQUEST ");
    ConsolePrintDecimal(Index);
    ConsoleNewLine();
    return;
  }
  PrintParts(u"REQ", Index, Request);
  PrintVariable(SystemTable->RuntimeServices, Index, Name, Store.Guid);
  EFI_STRING Results = Extract(Routing, u"EXTRACT", u"RESULT", Index, Request);
  if (Results != NULL) {
    RouteResults(Routing, Index, Results);
    if (!RefusalsProbed) {
      RefusalsProbed = TRUE;
      // The refusal probe gets just the first configuration. The cut is not undone here, since
      // Results is freed straight after.
      CHAR16 *Cut = SecondConfiguration(Results);
      *Cut = 0;
      ProbeRoutingRefusals(Routing, BootServices, Request, Results);
    }
    BootServices->FreePool(Results);
  }
  // Runs even when the full request failed, so the header's answer is printed either way.
  ExtractHeaderOnly(Routing, Index, Request);
  BootServices->FreePool(Request);
}

void ProbeConfigAccess(EFI_SYSTEM_TABLE *SystemTable) {
  BootServices = SystemTable->BootServices;
  EFI_HII_CONFIG_ROUTING_PROTOCOL *Routing = NULL;
  SETUP_FORM_STORES Stores;
  EFI_STATUS Status = BootServices->LocateProtocol(&gEfiHiiConfigRoutingProtocolGuid, NULL, (VOID **)&Routing);
  if (Status == EFI_SUCCESS) {
    // The stores are read only once the routing protocol is found, so the failure line carries the
    // status of the first step that failed and there is nothing to free on that path.
    Status = ReadSetupFormStores(BootServices, &Stores);
  }
  if (Status != EFI_SUCCESS) {
    ConsolePrint(u"PROBE FAIL CONFIG ");
    ConsolePrintHex(Status);
    ConsoleNewLine();
    return;
  }
  for (UINTN Index = 0; Index < Stores.Defaults.StoreCount; Index++) {
    ProbeStore(SystemTable, Routing, Index, Stores.Defaults.Stores[Index]);
  }
  FreeSetupFormStores(BootServices, &Stores);
}

// ---------------------------------------------------------------------------
// An identity record saved with a change

static BOOLEAN NameIs(const FORM_DEFAULTS_STORE &Store, const CHAR8 *Name) {
  UINTN Index = 0;
  for (; Index < Store.NameLength && Name[Index] != 0; Index++) {
    if (Store.Name[Index] != Name[Index]) {
      return FALSE;
    }
  }
  return Index == Store.NameLength && Name[Index] == 0;
}

// The two identity records, which RouteConfig hands to SMM.
struct IDENTITY_RECORD {
  const CHAR16 *Name;
  const CHAR8 *AsciiName;
};
static const IDENTITY_RECORD IdentityRecords[] = {{u"BuildId", "BuildId"}, {u"FactoryConfig", "FactoryConfig"}};

static const IDENTITY_RECORD *FindIdentityRecord(const FORM_DEFAULTS_STORE &Store) {
  for (const IDENTITY_RECORD &Record : IdentityRecords) {
    if (NameIs(Store, Record.AsciiName)) {
      return &Record;
    }
  }
  return NULL;
}

// The digits of the store's first byte in Values: the value is written as
// a number, so the block's first byte comes last.
static CHAR16 *FirstByteDigits(CHAR16 *Values) {
  const UINTN Length = TextLength(Values);
  return Length >= 2 ? Values + Length - 2 : NULL;
}

// Reads the variable again and compares size and content. A failed read, which includes a variable
// larger than the 512-byte buffer, counts as different.
static BOOLEAN VariableEquals(EFI_RUNTIME_SERVICES *Runtime, const CHAR16 *Name, const EFI_GUID &Guid,
                              const UINT8 *Before, UINTN BeforeSize) {
  UINT8 After[512];
  UINTN Size = sizeof(After);
  if (Runtime->GetVariable(Name, &Guid, NULL, &Size, After) != EFI_SUCCESS || Size != BeforeSize) {
    return FALSE;
  }
  for (UINTN Index = 0; Index < Size; Index++) {
    if (After[Index] != Before[Index]) {
      return FALSE;
    }
  }
  return TRUE;
}

// For each identity record, extracts the current values, alters the first byte, routes the result
// back and then compares the variable with the copy taken before. The comparison is printed beside
// the status because a returned status alone does not show whether the stored bytes changed.
void ProbeIdentitySave(EFI_SYSTEM_TABLE *SystemTable) {
  BootServices = SystemTable->BootServices;
  EFI_HII_CONFIG_ROUTING_PROTOCOL *Routing = NULL;
  SETUP_FORM_STORES Stores;
  if (BootServices->LocateProtocol(&gEfiHiiConfigRoutingProtocolGuid, NULL, (VOID **)&Routing) != EFI_SUCCESS ||
      ReadSetupFormStores(BootServices, &Stores) != EFI_SUCCESS) {
    ConsolePrint(u"PROBE FAIL IDENTITY");
    ConsoleNewLine();
    return;
  }
  for (UINTN Index = 0; Index < Stores.Defaults.StoreCount; Index++) {
    const FORM_DEFAULTS_STORE &Store = Stores.Defaults.Stores[Index];
    const IDENTITY_RECORD *Record = FindIdentityRecord(Store);
    FORM_SET_ACCESS FormSet;
    if (Record == NULL || !FindFormSetAccess(Store.FormSetGuid, &FormSet)) {
      continue;
    }
    const CHAR16 *Name = Record->Name;
    UINT8 Before[512];
    UINTN BeforeSize = sizeof(Before);
    // This copy has to be taken before RouteConfig, as it is what the final comparison measures
    // against.
    SystemTable->RuntimeServices->GetVariable(Name, &Store.Guid, NULL, &BeforeSize, Before);
    CHAR16 *Request = BuildRequest(Store, Name, FormSet.Path);
    EFI_STRING Progress = Request;
    EFI_STRING Results = NULL;
    // Without a request ExtractConfig is not called, and the line printed below shows
    // EFI_OUT_OF_RESOURCES.
    EFI_STATUS Status = Request == NULL ? EFI_OUT_OF_RESOURCES
                                        : Routing->ExtractConfig(Routing, Request, &Progress, &Results);
    if (Status == EFI_SUCCESS) {
      *SecondConfiguration(Results) = 0;
      CHAR16 *Digits = FirstByteDigits(Results);
      if (Digits != NULL) {
        Digits[0] = u'4';
        // The new low digit differs from the old one in every case, so the saved byte is certain
        // to change: 0x41 becomes 0x42, while 0x42 and 0x7a both become 0x41.
        Digits[1] = Digits[1] == u'1' ? u'2' : u'1';
      }
      // Status now holds RouteConfig's answer; if the extraction failed, it still holds that
      // failure.
      Status = Routing->RouteConfig(Routing, Results, &Progress);
      BootServices->FreePool(Results);
    }
    ConsolePrint(u"IDENTITY-SAVE ");
    ConsolePrint(Name);
    ConsolePrint(u" ");
    ConsolePrintHex(Status);
    ConsolePrint(VariableEquals(SystemTable->RuntimeServices, Name, Store.Guid, Before, BeforeSize)
                     ? u" UNCHANGED"
                     : u" CHANGED");
    ConsoleNewLine();
    if (Request != NULL) BootServices->FreePool(Request);
  }
  FreeSetupFormStores(BootServices, &Stores);
}

// ---------------------------------------------------------------------------
// Callback

struct CALLBACK_CASE {
  UINT8 TextMode;
  EFI_QUESTION_ID QuestionId;
};

// Fast Boot (0x3002) needs no dialog; 0x7FFF is no question of the driver.
static const CALLBACK_CASE CallbackCases[] = {{1, 0x3002}, {0, 0x3002}, {0, 0x7FFF}};

// The attributes leave out non-volatile storage, so a variable created here lasts only until the
// next reset.
static EFI_STATUS SetTextMode(EFI_RUNTIME_SERVICES *Runtime, UINT8 Value) {
  return Runtime->SetVariable(u"KQ_IsTextModeUefiDriver", &gSetupVariableGuid,
                              EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, sizeof(Value), &Value);
}

// Calls the main form set's Callback directly, without a browser, once per case. Each line shows
// the text mode, the question and the returned status, so the first two cases differ only in the
// mode.
void ProbeCallbacks(EFI_SYSTEM_TABLE *SystemTable) {
  BootServices = SystemTable->BootServices;
  FORM_SET_ACCESS Main;
  if (!FindFormSetAccess(gMainFormSetGuid, &Main)) {
    ConsolePrint(u"PROBE FAIL CALLBACK-ACCESS");
    ConsoleNewLine();
    return;
  }
  for (const CALLBACK_CASE &Case : CallbackCases) {
    SetTextMode(SystemTable->RuntimeServices, Case.TextMode);
    EFI_IFR_TYPE_VALUE Value;
    // Clears the whole union, so the bytes beyond the one set below hold no leftover stack
    // content. The type passed with it, EFI_IFR_TYPE_NUM_SIZE_8, matches the u8 member.
    BootServices->SetMem(&Value, sizeof(Value), 0);
    Value.u8 = 1;
    EFI_BROWSER_ACTION_REQUEST Request = EFI_BROWSER_ACTION_REQUEST_NONE;
    const EFI_STATUS Status = Main.Access->Callback(Main.Access, EFI_BROWSER_ACTION_CHANGED, Case.QuestionId,
                                                    EFI_IFR_TYPE_NUM_SIZE_8, &Value, &Request);
    ConsolePrint(u"CALLBACK ");
    ConsolePrintDecimal(Case.TextMode);
    ConsolePrint(u" ");
    ConsolePrintHex(Case.QuestionId);
    ConsolePrint(u" ");
    ConsolePrintHex(Status);
    ConsoleNewLine();
  }
  // The last cases set the mode to 0; this sets it to 1 whatever it was before the probe, as the
  // earlier value is not saved.
  SetTextMode(SystemTable->RuntimeServices, 1);
}
