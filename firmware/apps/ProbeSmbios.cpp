// The probe's report of the SMBIOS table, the processor, the start-up
// variables and the information strings.
#include "firmware/apps/ProbeSmbios.h"

#include "firmware/apps/Console.h"
#include "platform/CpuIo.h"
#include "platform/HiiDatabase.h"
#include "platform/HiiString.h"
#include "platform/SmmCommunication.h"
#include "platform/VendorProtocols.h"
#include "platform/SetupProtocols.h"
#include "platform/Smbios.h"
#include "sysinfo/VariableInfoItems.h"

// Prints firmware state as tagged lines of mostly raw hex, leaving the decoding to the reader.
// ProbeSmbios runs five reports in a fixed order; they share no state, so a missing table, handle
// list or lookup protocol costs only its own lines. The SMBIOS report finds entry points in the
// configuration table, reads their fields by a layout row, and prints the structure table only
// once a walk over its records has found the end.
#define HEX_PART_BYTES 32
#define VARIABLE_MAX 2048
#define INFO_TEXT_MAX 512
#define INFO_ITEM_LAST 0x79
#define SMBIOS_END_OF_TABLE 127

// Goes from the last byte down to the first, so that the bytes 34 12 with a Count of 2 give
// 0x1234. Reading byte by byte needs no alignment, which the fields of an entry point don't
// promise. Count must be at most 4, or the high bytes are shifted out of the result.
static UINT32 ReadLe(const UINT8 *Bytes, UINTN Count) {
  UINT32 Value = 0;
  for (UINTN Index = Count; Index > 0; Index--) {
    Value = (Value << 8) | Bytes[Index - 1];
  }
  return Value;
}

// The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
static UINT64 ReadLe64(const UINT8 *Bytes) { return ReadLe(Bytes, 4) | ((UINT64)ReadLe(Bytes + 4, 4) << 32); }

// The bytes of the structure table at Table up to and with its
// end-of-table record, at most Limit; 0 when a record runs past Limit or
// no end-of-table record comes.
static UINTN StructureTableLength(const UINT8 *Table, UINTN Limit) {
  UINTN At = 0;
  while (At + 4 <= Limit) {
    const UINT8 Type = Table[At];
    const UINT8 Length = Table[At + 1];
    // Length covers the record's formatted part with its four-byte header, so a smaller value is
    // malformed; a length of 0 would otherwise let the walk read the header as strings.
    if (Length < 4 || At + Length > Limit) {
      return 0;
    }
    UINTN End = At + Length;
    // The strings after the formatted part end with two zero bytes, and a record without strings
    // has just those two. For a record at 0 with a Length of 4 and zeros at 4 and 5, End stays 4
    // and the next record starts at 6.
    while (End + 1 < Limit && (Table[End] != 0 || Table[End + 1] != 0)) {
      End++;
    }
    // The loop also stops when the limit is reached without a pair of zeros; only the position
    // tells the two endings apart.
    if (End + 1 >= Limit) {
      return 0;
    }
    End += 2;
    if (Type == SMBIOS_END_OF_TABLE) {
      return End;
    }
    At = End;
  }
  return 0;
}

// Where an entry point says its table is and how long it may be.
struct SMBIOS_ENTRY_LAYOUT {
  UINT8 Version;
  const EFI_GUID *Guid;
  UINTN LengthOffset;  // of the entry point's own length byte
  UINTN SizeOffset;    // of the table's length (2.x) or maximum size (3.0)
  UINTN SizeBytes;
  UINTN AddressOffset;
  UINTN AddressBytes;
};

// One row for each kind of entry point. The 2.x row reads a 2-byte length at 0x16 and a 4-byte
// address at 0x18, the 3.0 row a 4-byte maximum at 0x0C and an 8-byte address at 0x10. A SizeBytes
// above 4 would not fit ReadLe.
static const SMBIOS_ENTRY_LAYOUT EntryLayouts[] = {
    {2, &gSmbiosTableGuid, 0x05, 0x16, 2, 0x18, 4},
    {3, &gSmbios3TableGuid, 0x06, 0x0C, 4, 0x10, 8},
};

static void PrintTagged(const CHAR16 *Tag, UINT8 Version) {
  ConsolePrint(Tag);
  ConsolePrint(u" ");
  ConsolePrintDecimal(Version);
  ConsolePrint(u" ");
}

static void PrintEntry(const SMBIOS_ENTRY_LAYOUT &Layout, const UINT8 *Entry) {
  PrintTagged(u"SMBIOS-ENTRY", Layout.Version);
  ConsolePrintHexBytes(Entry, Entry[Layout.LengthOffset]);
  ConsoleNewLine();
  // For 3.0 this is only an upper bound, which may lie well past the real end. That is why the
  // length printed below comes from walking the records and not from this field.
  const UINTN Limit = ReadLe(Entry + Layout.SizeOffset, Layout.SizeBytes);
  const UINT64 Address = Layout.AddressBytes == 8 ? ReadLe64(Entry + Layout.AddressOffset)
                                                  : ReadLe(Entry + Layout.AddressOffset, Layout.AddressBytes);
  const UINT8 *Table = (const UINT8 *)(UINTN)Address;
  // A null address and a table that can't be walked to its end both give 0 and share one failure
  // line; the entry point's bytes are already printed by then.
  const UINTN Length = Table == NULL ? 0 : StructureTableLength(Table, Limit);
  if (Length == 0) {
    ConsolePrint(u"SMBIOS-FAIL TABLE ");
    ConsolePrintDecimal(Layout.Version);
    ConsoleNewLine();
    return;
  }
  for (UINTN Start = 0; Start < Length; Start += HEX_PART_BYTES) {
    PrintTagged(u"SMBIOS-TABLE", Layout.Version);
    // The last part may be shorter: a table of 70 bytes gives parts of 32, 32 and 6.
    ConsolePrintHexBytes(Table + Start, Length - Start < HEX_PART_BYTES ? Length - Start : HEX_PART_BYTES);
    ConsoleNewLine();
  }
}

static void ProbeEntryPoints(EFI_SYSTEM_TABLE *SystemTable) {
  UINTN Found = 0;
  // The layouts are the outer loop, so 2.x lines come before 3.0 lines whatever the order of the
  // configuration table.
  for (const SMBIOS_ENTRY_LAYOUT &Layout : EntryLayouts) {
    for (UINTN Index = 0; Index < SystemTable->NumberOfTableEntries; Index++) {
      const EFI_CONFIGURATION_TABLE &Entry = SystemTable->ConfigurationTable[Index];
      if (GuidEquals(Entry.VendorGuid, *Layout.Guid) && Entry.VendorTable != NULL) {
        PrintEntry(Layout, (const UINT8 *)Entry.VendorTable);
        // Counts entry points, even one whose table failed in PrintEntry, so the ENTRY failure
        // means that none was found at all.
        Found++;
      }
    }
  }
  if (Found == 0) {
    ConsolePrint(u"SMBIOS-FAIL ENTRY");
    ConsoleNewLine();
  }
}

static void ProbeProcessor() {
  CPUID_REGISTERS Registers;
  AsmCpuid(1, &Registers);
  const UINT32 Values[] = {Registers.Eax, Registers.Ebx, Registers.Ecx, Registers.Edx};
  ConsolePrint(u"SMBIOS-CPU");
  for (UINT32 Value : Values) {
    ConsolePrint(u" ");
    ConsolePrintHex(Value);
  }
  ConsolePrint(u" ");
  // Read after the CPUID of leaf 1 above, which on Intel processors loads the microcode signature
  // into this register. Keep that order.
  ConsolePrintHex(AsmReadMsr64(MSR_IA32_BIOS_SIGN_ID));
  ConsoleNewLine();
}

struct PROBED_VARIABLE {
  const CHAR16 *Name;
  const EFI_GUID *Guid;
};

// The start-up flag variables, then what the information refresh reads
// and writes besides SMBIOS.
static const PROBED_VARIABLE ProbedVariables[] = {
    {u"PlatformSupport", &gSetupVariableGuid},     {u"SetupMiscMemFlags", &gSetupVariableGuid},
    {u"SetupMemFlags", &gSetupVariableGuid},       {u"SecurityMemFlags", &gSetupVariableGuid},
    {u"MudAndSysIdsDisplay", &gSetupVariableGuid}, {u"RestoreApplyDisplay", &gSetupVariableGuid},
    {u"PwDisplay", &gSetupVariableGuid},           {u"KqCpuFlags", &gSetupVariableGuid},
    {u"BiosInstallDate", &gSetupVariableGuid},     {u"KQ_TAGS", &gSetupVariableGuid},
    {u"FactoryConfig", &gFactoryVariableGuid},     {u"BuildId", &gFactoryVariableGuid},
    {u"BornOnDate", &gBornOnDateVariableGuid},
};

static void ProbeVariables(EFI_RUNTIME_SERVICES *Runtime) {
  UINT8 Bytes[VARIABLE_MAX];
  for (const PROBED_VARIABLE &Variable : ProbedVariables) {
    // GetVariable takes the buffer's capacity here and overwrites it with the variable's length,
    // so it is set anew for each variable.
    UINTN Size = sizeof(Bytes);
    UINT32 Attributes = 0;
    const EFI_STATUS Status = Runtime->GetVariable(Variable.Name, Variable.Guid, &Attributes, &Size, Bytes);
    ConsolePrint(u"SMBIOS-VAR ");
    // Bytes are passed only on success; a variable longer than VARIABLE_MAX is therefore reported
    // with NULL, the same as a missing one.
    ConsolePrintVariable(Variable.Name, *Variable.Guid, Attributes, Size, Status == EFI_SUCCESS ? Bytes : NULL);
    ConsoleNewLine();
  }
}

static void ProbeInfoItems(EFI_BOOT_SERVICES *BootServices) {
  SETUP_STRING_LOOKUP_PROTOCOL *Lookup = NULL;
  EFI_HII_STRING_PROTOCOL *Strings = NULL;
  if (BootServices->LocateProtocol((EFI_GUID *)&gSetupStringLookupProtocolGuid, NULL, (VOID **)&Lookup) !=
          EFI_SUCCESS ||
      BootServices->LocateProtocol((EFI_GUID *)&gEfiHiiStringProtocolGuid, NULL, (VOID **)&Strings) != EFI_SUCCESS) {
    ConsolePrint(u"SMBIOS-FAIL LOOKUP");
    ConsoleNewLine();
    return;
  }
  // The last id is included. An id that the lookup doesn't place gets no line, which keeps it
  // apart from one that is placed but whose text can't be read.
  for (UINT32 Item = 0; Item <= INFO_ITEM_LAST; Item++) {
    EFI_HII_HANDLE Handle = NULL;
    EFI_STRING_ID Id = 0;
    if (Lookup->LookupSetupString(Item, &Handle, &Id) != EFI_SUCCESS) {
      continue;
    }
    CHAR16 Text[INFO_TEXT_MAX];
    UINTN Size = sizeof(Text);
    ConsolePrint(u"SYSINFO ");
    ConsolePrintHex(Item);
    if (Strings->GetString(Strings, "en-US", Handle, Id, Text, &Size, NULL) != EFI_SUCCESS) {
      ConsolePrint(u" NONE");
    } else {
      ConsolePrint(u" ");
      for (const CHAR16 *Char = Text; *Char != 0; Char++) {
        // The high byte goes first, so that the digits read as the character's number: the letter
        // A, 0x0041, becomes 0041.
        const UINT8 Pair[2] = {(UINT8)(*Char >> 8), (UINT8)*Char};
        ConsolePrintHexBytes(Pair, 2);
      }
    }
    ConsoleNewLine();
  }
}

struct PLATFORM_PROTOCOL {
  const CHAR16 *Key;
  const EFI_GUID *Guid;
};

// The protocols a profile's [protocols] section turns on or off, by its keys.
static const PLATFORM_PROTOCOL PlatformProtocols[] = {
    {u"platform-info-block", &gPlatformInfoBlockProtocolGuid},
    {u"security-state", &gSecurityStateProtocolGuid},
    {u"question-handler-registry", &gQuestionHandlerRegistryProtocolGuid},
    {u"password-service", &gPasswordServiceProtocolGuid},
    {u"password-dialog", &gPasswordDialogProtocolGuid},
    {u"setup-popup", &gSetupPopupProtocolGuid},
    {u"password-presence-notify", &gPasswordPresenceNotifyProtocolGuid},
    {u"audio-alert", &gAudioAlertProtocolGuid},
    {u"exit-action", &gExitActionProtocolGuid},
    {u"local-media-update", &gLocalMediaUpdateProtocolGuid},
    {u"setup-defaults", &gSetupDefaultsProtocolGuid},
    {u"smm-communication", &gEfiSmmCommunicationProtocolGuid},
    // Not a profile's key: the firmware's own, which must come EARLY if
    // the order of the handles tells what the driver's start could find.
    {u"hii-database", &gEfiHiiDatabaseProtocolGuid},
};

// Where the first handle carrying Protocol stands among Handles (the
// firmware's handles in the order they were made); Count when none does.
static UINTN HandlePosition(EFI_BOOT_SERVICES *BootServices, EFI_HANDLE *Handles, UINTN Count,
                            const EFI_GUID &Protocol) {
  for (UINTN Index = 0; Index < Count; Index++) {
    VOID *Interface = NULL;
    if (BootServices->HandleProtocol(Handles[Index], (EFI_GUID *)&Protocol, &Interface) == EFI_SUCCESS) {
      return Index;
    }
  }
  return Count;
}

static void ProbePlatformProtocols(EFI_BOOT_SERVICES *BootServices) {
  UINTN Count = 0;
  EFI_HANDLE *Handles = NULL;
  if (BootServices->LocateHandleBuffer(AllHandles, NULL, NULL, &Count, &Handles) != EFI_SUCCESS) {
    ConsolePrint(u"SMBIOS-FAIL HANDLES");
    ConsoleNewLine();
    return;
  }
  // When no handle carries the driver's protocol, Driver equals Count, and every protocol that is
  // found then counts as EARLY.
  const UINTN Driver = HandlePosition(BootServices, Handles, Count, gSetupFormSetHandleProtocolGuid);
  for (const PLATFORM_PROTOCOL &Protocol : PlatformProtocols) {
    const UINTN At = HandlePosition(BootServices, Handles, Count, *Protocol.Guid);
    ConsolePrint(u"PLATFORM-PROTOCOL ");
    ConsolePrint(Protocol.Key);
    // NO is tested first, because Count is no real position. With Driver at 40, a protocol at 12
    // is EARLY and one at 55 is LATE; one on the driver's own handle is LATE too.
    ConsolePrint(At == Count ? u" NO" : At < Driver ? u" YES EARLY" : u" YES LATE");
    ConsoleNewLine();
  }
  // LocateHandleBuffer allocated the array for its caller, who must free it.
  BootServices->FreePool(Handles);
}

void ProbeSmbios(EFI_SYSTEM_TABLE *SystemTable) {
  ProbePlatformProtocols(SystemTable->BootServices);
  ProbeEntryPoints(SystemTable);
  ProbeProcessor();
  ProbeVariables(SystemTable->RuntimeServices);
  ProbeInfoItems(SystemTable->BootServices);
}
