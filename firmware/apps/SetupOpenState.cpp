// SetupOpen.efi's console mode and its report of the stores' variables.
#include "firmware/apps/SetupOpenState.h"

#include "firmware/apps/Console.h"
#include "firmware/companion/SetupFormStores.h"

// Counted without the terminator: the name buffer below holds 129 units.
#define NAME_MAX 128

void ChooseTallestConsoleMode(EFI_SYSTEM_TABLE *SystemTable) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out = SystemTable->ConOut;
  // Starts from the mode in use, so when no mode answers QueryMode, BestMode still equals it and
  // nothing is switched.
  UINTN BestMode = (UINTN)Out->Mode->Mode, BestColumns = 0, BestRows = 0;
  for (INT32 Mode = 0; Mode < Out->Mode->MaxMode; Mode++) {
    UINTN Columns = 0, Rows = 0;
    if (Out->QueryMode(Out, (UINTN)Mode, &Columns, &Rows) != EFI_SUCCESS) {
      continue;
    }
    // Rows decide before columns: of 80x25, 100x31 and 80x50, the last wins although 100x31 is
    // wider. Both comparisons are strict, so of two modes of the same size the lower number stays.
    if (Rows > BestRows || (Rows == BestRows && Columns > BestColumns)) {
      BestMode = (UINTN)Mode;
      BestColumns = Columns;
      BestRows = Rows;
    }
  }
  // SetMode also clears the screen, so it is left out when the best mode is already in use.
  if ((INT32)BestMode != Out->Mode->Mode) {
    Out->SetMode(Out, BestMode);
  }
  // Asked again by the protocol's current mode rather than taken from BestColumns and BestRows: if
  // SetMode refused, the line still shows what the console really uses.
  UINTN Columns = 0, Rows = 0;
  Out->QueryMode(Out, (UINTN)Out->Mode->Mode, &Columns, &Rows);
  ConsolePrint(u"SETUP-OPEN MODE ");
  ConsolePrintDecimal(Columns);
  ConsolePrint(u" ");
  ConsolePrintDecimal(Rows);
  ConsoleNewLine();
}

// The VAR line of one store; FALSE when it has no variable that can be read.
static BOOLEAN PrintStoreVariable(EFI_SYSTEM_TABLE *SystemTable, const FORM_DEFAULTS_STORE &Store) {
  CHAR16 Name[NAME_MAX + 1];
  FormStoreWideName(Store, Name, ARRAY_COUNT(Name));
  EFI_RUNTIME_SERVICES *Runtime = SystemTable->RuntimeServices;
  UINTN Size = 0;
  // With a size of 0 an existing variable answers EFI_BUFFER_TOO_SMALL and leaves its length in
  // Size for the allocation. Any other status counts as no variable.
  if (Runtime->GetVariable(Name, &Store.Guid, NULL, &Size, NULL) != EFI_BUFFER_TOO_SMALL) {
    return FALSE;
  }
  UINT8 *Bytes = NULL;
  if (SystemTable->BootServices->AllocatePool(EfiBootServicesData, Size, (VOID **)&Bytes) != EFI_SUCCESS) {
    return FALSE;
  }
  UINT32 Attributes = 0;
  const BOOLEAN Read = Runtime->GetVariable(Name, &Store.Guid, &Attributes, &Size, Bytes) == EFI_SUCCESS;
  if (Read) {
    ConsolePrint(u"SETUP-OPEN VAR ");
    ConsolePrintVariable(Name, Store.Guid, Attributes, Size, Bytes);
    ConsoleNewLine();
  }
  SystemTable->BootServices->FreePool(Bytes);
  return Read;
}

void PrintStoreVariables(EFI_SYSTEM_TABLE *SystemTable) {
  SETUP_FORM_STORES Stores;
  const EFI_STATUS Status = ReadSetupFormStores(SystemTable->BootServices, &Stores);
  if (Status != EFI_SUCCESS) {
    ConsolePrint(u"SETUP-OPEN FAIL STORES ");
    ConsolePrintHex(Status);
    ConsoleNewLine();
    return;
  }
  UINTN WithVariable = 0;
  for (UINTN Index = 0; Index < Stores.Defaults.StoreCount; Index++) {
    // Counts just the stores whose line was printed, so the second number of the VARS line equals
    // the number of VAR lines above it.
    WithVariable += PrintStoreVariable(SystemTable, Stores.Defaults.Stores[Index]) ? 1 : 0;
  }
  ConsolePrint(u"SETUP-OPEN VARS ");
  ConsolePrintDecimal(Stores.Defaults.StoreCount);
  ConsolePrint(u" ");
  ConsolePrintDecimal(WithVariable);
  ConsoleNewLine();
  FreeSetupFormStores(SystemTable->BootServices, &Stores);
}
