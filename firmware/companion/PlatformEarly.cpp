/*
 * Puts the platform information block and the security state in place, then takes care of the SMM
 * region table. The entry point restores the saved state byte, installs both protocols on one
 * handle and prints their status before it turns to the table. Both interfaces are module state,
 * and the state getter reads the word afresh at each call, so later changes to the record are
 * seen.
 */
#include "firmware/companion/PlatformEarly.h"

#include "emulator/services/PasswordStore.h"
#include "firmware/apps/Console.h"
#include "firmware/companion/SmmRegions.h"

namespace {

// The default notebook's block (emulator/profiles/notebook.profile,
// [platform-info]).
const UINT8 NotebookInfoBlock[PLATFORM_INFO_BLOCK_SIZE] = {
    0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01};

// Block carries no size, so the caller must provide room for PLATFORM_INFO_BLOCK_SIZE bytes.
EFI_STATUS EFIAPI GetPlatformInfoBlock(UINT8 *Block) {
  if (Block == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  for (UINTN Index = 0; Index < PLATFORM_INFO_BLOCK_SIZE; Index++) {
    Block[Index] = NotebookInfoBlock[Index];
  }
  return EFI_SUCCESS;
}

// Declared ahead because the record's initializer needs the function's address, while the
// function's body reads the record.
UINTN EFIAPI GetSecurityState();

PLATFORM_INFO_BLOCK_PROTOCOL InfoBlock MODULE_STATE = {GetPlatformInfoBlock};
EARLY_SECURITY_STATE SecurityState MODULE_STATE = {{GetSecurityState}, EARLY_SECURITY_STATE_SIGNATURE, 0};

UINTN EFIAPI GetSecurityState() { return (UINTN)SecurityState.State; }

// Publishes the SMM region table where it is missing and prints
//   PLATFORM-EARLY SMM-REGIONS PUBLISHED <entries> <memory type> <status>
//   | PLATFORM-EARLY SMM-REGIONS PRESENT <entries> | PLATFORM-EARLY SMM-REGIONS NO-SMM
void PublishAndReportSmmRegionTable(EFI_SYSTEM_TABLE *SystemTable) {
  SMM_REGIONS_OUTCOME Outcome = SmmRegionsNoSmm;
  const EFI_STATUS Status = PublishSmmRegionTable(SystemTable, &Outcome);
  ConsolePrint(u"PLATFORM-EARLY SMM-REGIONS ");
  switch (Outcome) {
    case SmmRegionsPublished:
      ConsolePrint(u"PUBLISHED ");
      ConsolePrintDecimal(SMM_REGION_TABLE_ENTRIES);
      ConsolePrint(u" ");
      ConsolePrintDecimal(SMM_REGION_MEMORY_TYPE);
      ConsolePrint(u" ");
      // Only this outcome prints the status: the other two come with EFI_SUCCESS, while here
      // building or installing the table may have failed.
      ConsolePrintHex(Status);
      break;
    case SmmRegionsPresent:
      ConsolePrint(u"PRESENT ");
      // The second search finds the table again, since this outcome is set only when the first
      // search found one.
      ConsolePrintDecimal(FindSmmRegionTableIn(SystemTable)->NumberOfEntries);
      break;
    case SmmRegionsNoSmm:
      ConsolePrint(u"NO-SMM");
      break;
  }
  ConsoleNewLine();
}

}  // namespace

extern "C" EFI_STATUS EFIAPI PlatformEarlyEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  ConsoleBind(SystemTable);
  UINT8 Left = 0;
  UINTN Size = sizeof(Left);
  // Size goes in as 1, so a longer variable fails with EFI_BUFFER_TOO_SMALL and leaves the state
  // at its initial 0. The read comes before the installs so that the first caller of the protocol
  // already sees the restored byte.
  if (SystemTable->RuntimeServices->GetVariable(u"SecurityState", &gPasswordStoreVariableGuid, NULL, &Size, &Left) ==
          EFI_SUCCESS &&
      Size == 1) {
    // Replaces the low byte alone: a word of 0 and a saved byte of 0x02 give 0x02, and the upper
    // 56 bits are kept.
    SecurityState.State = (SecurityState.State & ~(UINT64)0xFF) | Left;
  }
  EFI_HANDLE Handle = NULL;
  EFI_BOOT_SERVICES *Boot = SystemTable->BootServices;
  EFI_STATUS Status =
      Boot->InstallProtocolInterface(&Handle, (EFI_GUID *)&gPlatformInfoBlockProtocolGuid, EFI_NATIVE_INTERFACE, &InfoBlock);
  if (Status == EFI_SUCCESS) {
    // Handle was filled in by the first install, so both protocols share it. When that install
    // fails, this one is skipped and the first error is returned.
    Status = Boot->InstallProtocolInterface(&Handle, (EFI_GUID *)&gSecurityStateProtocolGuid, EFI_NATIVE_INTERFACE,
                                            &SecurityState);
  }
  ConsolePrint(u"PLATFORM-EARLY ");
  ConsolePrintHex(Status);
  ConsoleNewLine();
  // The region table's own outcome is printed; the protocols above stand
  // without it.
  PublishAndReportSmmRegionTable(SystemTable);
  return Status;
}
