// The probe's report of the SMM channel.
#include "firmware/apps/ProbeSmm.h"

#include "firmware/apps/Console.h"
#include "platform/SetupProtocols.h"
#include "platform/SmmMessages.h"

// Reports the memory regions meant for SMM communication and logs the calls made through the
// channel. SmmLogBegin replaces the function pointer inside the firmware's own protocol, so
// callers that already hold the protocol are logged too, until SmmLogEnd puts the pointer back. In
// between, LoggingCommunicate describes each buffer, passes the call on and returns the firmware's
// status. ProbeSmmChannel needs neither of them and prints the state at the time of its call.
#define PLATFORM_SUPPORT_SIZE_MAX 64
#define PLATFORM_SUPPORT_JUMPER_BYTE 27
// Can't be mistaken for a real index: indexes are below a 32-bit NumberOfEntries, so the highest
// possible one is 0xFFFFFFFE.
#define NO_ENTRY 0xFFFFFFFFu
#define TEXT_UNITS_MAX 4096

// The shim is called with the protocol's fixed parameters, which include no system table, so
// SmmLogBegin leaves it here.
static EFI_SYSTEM_TABLE *LogSystemTable;
// NULL means that nothing is wrapped and SmmLogEnd has no pointer to restore.
static EFI_SMM_COMMUNICATION_PROTOCOL *WrappedCommunication;
static EFI_SMM_COMMUNICATE2 FirmwareCommunicate;

static SMM_COMMUNICATION_REGION_TABLE *FindRegionTable(EFI_SYSTEM_TABLE *SystemTable) {
  for (UINTN Index = 0; Index < SystemTable->NumberOfTableEntries; Index++) {
    if (GuidEquals(SystemTable->ConfigurationTable[Index].VendorGuid, gEdkiiPiSmmCommunicationRegionTableGuid)) {
      return (SMM_COMMUNICATION_REGION_TABLE *)SystemTable->ConfigurationTable[Index].VendorTable;
    }
  }
  return NULL;
}

static const EFI_MEMORY_DESCRIPTOR *RegionEntry(const SMM_COMMUNICATION_REGION_TABLE *Table, UINT32 Index) {
  // Entries lie SMM_REGION_ENTRY_STRIDE bytes apart, so the address is worked out in bytes. Plain
  // array indexing would step by the size of the C type instead, and is right only where the two
  // agree.
  const UINT8 *Entries = (const UINT8 *)Table + SMM_REGION_ENTRY_OFFSET;
  return (const EFI_MEMORY_DESCRIPTOR *)(Entries + (UINTN)Index * SMM_REGION_ENTRY_STRIDE);
}

// The entry whose region holds the Size bytes at Address, or NO_ENTRY.
static UINT32 EntryHolding(UINT64 Address, UINT64 Size) {
  const SMM_COMMUNICATION_REGION_TABLE *Table = FindRegionTable(LogSystemTable);
  for (UINT32 Index = 0; Table != NULL && Index < Table->NumberOfEntries; Index++) {
    const EFI_MEMORY_DESCRIPTOR *Entry = RegionEntry(Table, Index);
    const UINT64 Bytes = Entry->NumberOfPages * EFI_PAGE_SIZE;
    // Compares offsets instead of adding Address and Size, a sum that could wrap around. For one
    // page at 0x1000, Address 0x1F00 has the offset 0xF00 and leaves 0x100 bytes: a Size of 0x100
    // fits, 0x101 doesn't.
    if (Address >= Entry->PhysicalStart && Address - Entry->PhysicalStart <= Bytes &&
        Size <= Bytes - (Address - Entry->PhysicalStart)) {
      return Index;
    }
  }
  return NO_ENTRY;
}

static void PrintEntryIndex(UINT32 Index) {
  if (Index == NO_ENTRY) {
    ConsolePrint(u"NONE");
  } else {
    ConsolePrintDecimal(Index);
  }
}

static void PrintRegion(const CHAR16 *Phase, UINTN Index, const EFI_MEMORY_DESCRIPTOR *Entry) {
  ConsolePrint(u"SMM-REGION ");
  ConsolePrint(Phase);
  ConsolePrint(u" ");
  ConsolePrintDecimal(Index);
  ConsolePrint(u" ");
  ConsolePrintDecimal(Entry->Type);
  ConsolePrint(u" ");
  ConsolePrintDecimal(Entry->NumberOfPages);
  ConsolePrint(u" ");
  ConsolePrintHex(Entry->PhysicalStart);
  const EFI_SMM_COMMUNICATE_HEADER *Header = (const EFI_SMM_COMMUNICATE_HEADER *)(UINTN)Entry->PhysicalStart;
  // A region at address 0 or without pages has no header to read, so its line ends after the
  // address.
  if (Header != NULL && Entry->NumberOfPages > 0) {
    ConsolePrint(u" ");
    ConsolePrintGuid(Header->HeaderGuid);
    ConsolePrint(u" ");
    ConsolePrintDecimal(Header->MessageLength);
    ConsolePrint(u" ");
    ConsolePrintHex(Header->Data[0]);
    ConsolePrint(u" ");
    ConsolePrintHex(Header->Data[1]);
  }
  ConsoleNewLine();
}

static void PrintRegionTable(EFI_SYSTEM_TABLE *SystemTable, const CHAR16 *Phase) {
  const SMM_COMMUNICATION_REGION_TABLE *Table = FindRegionTable(SystemTable);
  ConsolePrint(u"SMM-TABLE ");
  ConsolePrint(Phase);
  ConsolePrint(u" ");
  if (Table == NULL) {
    ConsolePrint(u"NONE");
    ConsoleNewLine();
    return;
  }
  ConsolePrintDecimal(Table->NumberOfEntries);
  ConsoleNewLine();
  for (UINT32 Index = 0; Index < Table->NumberOfEntries; Index++) {
    PrintRegion(Phase, Index, RegionEntry(Table, Index));
  }
}

static void PrintPlatformSupport(EFI_RUNTIME_SERVICES *Runtime) {
  UINT8 Bytes[PLATFORM_SUPPORT_SIZE_MAX];
  UINTN Size = sizeof(Bytes);
  ConsolePrint(u"PLATFORM-SUPPORT ");
  // The variable must reach past the byte that is read. One larger than the buffer makes
  // GetVariable fail, and is shown as NONE like a missing one.
  if (Runtime->GetVariable(u"PlatformSupport", &gSetupVariableGuid, NULL, &Size, Bytes) == EFI_SUCCESS &&
      Size > PLATFORM_SUPPORT_JUMPER_BYTE) {
    ConsolePrintHex(Bytes[PLATFORM_SUPPORT_JUMPER_BYTE]);
  } else {
    ConsolePrint(u"NONE");
  }
  ConsoleNewLine();
}

void ProbeSmmChannel(EFI_SYSTEM_TABLE *SystemTable) {
  VOID *Communication = NULL;
  ConsolePrint(u"SMM-COMMUNICATION ");
  // A failed status is printed and the report goes on, since the region table and the variable are
  // found without this protocol.
  ConsolePrintHex(SystemTable->BootServices->LocateProtocol(&gEfiSmmCommunicationProtocolGuid, NULL, &Communication));
  ConsoleNewLine();
  PrintRegionTable(SystemTable, u"START");
  PrintPlatformSupport(SystemTable->RuntimeServices);
}

// ---------------------------------------------------------------------------
// The logging shim

static UINTN TextUnits(const CHAR16 *Text) {
  UINTN Units = 0;
  // The limit ends the count for a text without a terminator; a reported length of 4096 can
  // therefore mean that or more.
  while (Units < TEXT_UNITS_MAX && Text[Units] != 0) {
    Units++;
  }
  return Units;
}

// The identity message as the handler left it: where its text lies and
// the Status that comes back to the driver.
static void PrintIdentityMessage(const EFI_SMM_COMMUNICATE_HEADER *Header) {
  const SMM_IDENTITY_REQUEST *Request = (const SMM_IDENTITY_REQUEST *)Header->Data;
  ConsolePrint(u"SMM-IDENTITY ");
  ConsolePrintDecimal(Request->Command);
  ConsolePrint(u" ");
  if (Request->Text == 0) {
    ConsolePrint(u"NULL 0");
  } else {
    const CHAR16 *Text = (const CHAR16 *)(UINTN)Request->Text;
    const UINTN Units = TextUnits(Text);
    // The terminator must lie in the region too: a text of 10 characters is looked up as 22 bytes.
    PrintEntryIndex(EntryHolding(Request->Text, (Units + 1) * sizeof(CHAR16)));
    ConsolePrint(u" ");
    ConsolePrintDecimal(Units);
  }
  ConsolePrint(u" ");
  ConsolePrintHex(Request->Status);
  ConsoleNewLine();
}

static EFI_STATUS EFIAPI LoggingCommunicate(const EFI_SMM_COMMUNICATION_PROTOCOL *This, VOID *CommBuffer,
                                            UINTN *CommSize) {
  const EFI_SMM_COMMUNICATE_HEADER *Header = (const EFI_SMM_COMMUNICATE_HEADER *)CommBuffer;
  // Taken before the call, because the firmware may change the size through the pointer; the line
  // shows what the caller passed, or 0 without a pointer.
  const UINTN Size = CommSize != NULL ? *CommSize : 0;
  const UINT32 Entry = EntryHolding((UINT64)(UINTN)CommBuffer, Size);
  const SMM_COMMUNICATION_REGION_TABLE *Table = FindRegionTable(LogSystemTable);
  ConsolePrint(u"SMM-COMMUNICATE ");
  ConsolePrintHex((UINTN)CommBuffer);
  ConsolePrint(u" ");
  PrintEntryIndex(Entry);
  ConsolePrint(u" ");
  if (Entry == NO_ENTRY) {
    ConsolePrint(u"NONE");
  } else {
    // Table needs no NULL test here: EntryHolding finds an entry only when the region table
    // exists.
    ConsolePrintDecimal(RegionEntry(Table, Entry)->Type);
  }
  if (Header != NULL) {
    ConsolePrint(u" ");
    ConsolePrintGuid(Header->HeaderGuid);
    ConsolePrint(u" ");
    ConsolePrintDecimal(Header->MessageLength);
  }
  ConsolePrint(u" ");
  ConsolePrintDecimal(Size);
  // Must go through the saved pointer, since This->Communicate is now this very function and would
  // call itself without end. The log line is still open here, so whatever is printed during the
  // call lands in the middle of it.
  const EFI_STATUS Status = FirmwareCommunicate(This, CommBuffer, CommSize);
  ConsolePrint(u" ");
  ConsolePrintHex(Status);
  ConsoleNewLine();
  // Checked after the call, so both the header and the request are read as the handler left them.
  // The length test keeps a shorter message from being read as a whole request.
  if (Header != NULL && GuidEquals(Header->HeaderGuid, gSmmIdentityHandlerGuid) &&
      Header->MessageLength >= sizeof(SMM_IDENTITY_REQUEST)) {
    PrintIdentityMessage(Header);
  }
  return Status;
}

void SmmLogBegin(EFI_SYSTEM_TABLE *SystemTable) {
  LogSystemTable = SystemTable;
  VOID *Communication = NULL;
  if (SystemTable->BootServices->LocateProtocol(&gEfiSmmCommunicationProtocolGuid, NULL, &Communication) !=
          EFI_SUCCESS ||
      Communication == NULL) {
    return;
  }
  WrappedCommunication = (EFI_SMM_COMMUNICATION_PROTOCOL *)Communication;
  // Saved before it is overwritten. A second SmmLogBegin without SmmLogEnd between them would save
  // LoggingCommunicate itself here, and the next call would never return.
  FirmwareCommunicate = WrappedCommunication->Communicate;
  WrappedCommunication->Communicate = LoggingCommunicate;
}

void SmmLogEnd(EFI_SYSTEM_TABLE *SystemTable) {
  if (WrappedCommunication != NULL) {
    WrappedCommunication->Communicate = FirmwareCommunicate;
    // Cleared so that another SmmLogEnd doesn't write the old pointer again. The region table
    // below is printed even when nothing was wrapped.
    WrappedCommunication = NULL;
  }
  PrintRegionTable(SystemTable, u"AFTER");
}
