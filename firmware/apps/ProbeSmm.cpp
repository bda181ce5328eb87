// The probe's report of the SMM channel.
#include "firmware/apps/ProbeSmm.h"

#include "firmware/apps/Console.h"
#include "platform/SetupProtocols.h"
#include "platform/SmmCommunication.h"

#define PLATFORM_SUPPORT_SIZE_MAX 64
#define PLATFORM_SUPPORT_JUMPER_BYTE 27

static const SMM_COMMUNICATION_REGION_TABLE *FindRegionTable(EFI_SYSTEM_TABLE *SystemTable) {
  for (UINTN Index = 0; Index < SystemTable->NumberOfTableEntries; Index++) {
    if (GuidEquals(SystemTable->ConfigurationTable[Index].VendorGuid, gEdkiiPiSmmCommunicationRegionTableGuid)) {
      return (const SMM_COMMUNICATION_REGION_TABLE *)SystemTable->ConfigurationTable[Index].VendorTable;
    }
  }
  return NULL;
}

static void PrintRegion(UINTN Index, const EFI_MEMORY_DESCRIPTOR *Entry) {
  ConsolePrint(u"SMM-REGION ");
  ConsolePrintDecimal(Index);
  ConsolePrint(u" ");
  ConsolePrintDecimal(Entry->Type);
  ConsolePrint(u" ");
  ConsolePrintDecimal(Entry->NumberOfPages);
  const EFI_SMM_COMMUNICATE_HEADER *Header = (const EFI_SMM_COMMUNICATE_HEADER *)(UINTN)Entry->PhysicalStart;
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

static void PrintPlatformSupport(EFI_RUNTIME_SERVICES *Runtime) {
  UINT8 Bytes[PLATFORM_SUPPORT_SIZE_MAX];
  UINTN Size = sizeof(Bytes);
  ConsolePrint(u"PLATFORM-SUPPORT ");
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
  ConsolePrintHex(SystemTable->BootServices->LocateProtocol(&gEfiSmmCommunicationProtocolGuid, NULL, &Communication));
  ConsoleNewLine();
  const SMM_COMMUNICATION_REGION_TABLE *Table = FindRegionTable(SystemTable);
  ConsolePrint(u"SMM-TABLE ");
  if (Table == NULL) {
    ConsolePrint(u"NONE");
    ConsoleNewLine();
  } else {
    ConsolePrintDecimal(Table->NumberOfEntries);
    ConsoleNewLine();
    const UINT8 *Entries = (const UINT8 *)Table + SMM_REGION_ENTRY_OFFSET;
    for (UINTN Index = 0; Index < Table->NumberOfEntries; Index++) {
      PrintRegion(Index, (const EFI_MEMORY_DESCRIPTOR *)(Entries + Index * SMM_REGION_ENTRY_STRIDE));
    }
  }
  PrintPlatformSupport(SystemTable->RuntimeServices);
}
