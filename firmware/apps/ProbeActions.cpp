// The action probes: two EFI applications from this file (two entry
// points), each a sequence of phases across the restarts that the actions
// make, its phase kept in a non-volatile variable (ProbeActionCalls.h).
// Each sets KQ_IsTextModeUefiDriver to 0 and calls the form set's Config
// Access Callback with the question id and EFI_BROWSER_ACTION_CHANGED, as
// the notebook's own browser does; the companion's dialogs answer from the
// script the probe gives them. Lines printed (besides the companion's and
// the driver's own):
//
// SetupActionsProbe.efi (ActionsProbeEntryPoint): the diagnostics launch
// and a password.
//   phase 0  ACTIONS BROWSER ...                       (the stand-in browser, ProbeBrowserStandIn.h)
//            ACTIONS CALLBACK 0x1001 <status>          (System Diagnostics)
//            ACTIONS CALLBACK 0x2027 <status>          (create the administrator password)
//            ACTIONS ROUTE KQ_SecurityOptions <extract> <route>   (the save)
//            ACTIONS ADMIN-HASH <algorithm$iterations> <length> | ACTIONS ADMIN-HASH NONE 0
//            ACTIONS SECRET <variables> <holding it as ASCII> <holding it as UCS-2>
//            ACTIONS NO-PASSWORD, ACTIONS DONE         (when none was stored: the end)
//            ACTIONS CALLBACK 0x201C <status>          (a wrong administrator password)
//            ACTIONS ADMIN-STORED <0|1>
//            ACTIONS CALLBACK 0x201C ...               (the right one: restore and restart)
//   phase 1  ACTIONS PHASE 1
//            ACTIONS ADMIN-STORED <0|1>
//            ACTIONS DEFAULTS SECURITY <stores checked> <bytes not at their default>
//            ACTIONS SECRET ...
//
// SetupDefaultsProbe.efi (DefaultsProbeEntryPoint): custom and factory
// defaults.
//   phase 0  ACTIONS TARGET <store> <offset> <default> <changed value>
//            ACTIONS BROWSER ...                       (the stand-in browser, ProbeBrowserStandIn.h)
//            ACTIONS CALLBACK 0x1003 <status>          (Save Custom Defaults)
//            ACTIONS CUSTOM-COPIES <n>                 (the "_CUSTOM_BS" copies it left)
//            ACTIONS CALLBACK 0x1005 ...               (Apply Factory Defaults and Exit)
//   phase 1  ACTIONS PHASE 1
//            ACTIONS DEFAULTS ALL <stores checked> <bytes not at their default>
//            ACTIONS CALLBACK 0x1004 ...               (Apply Custom Defaults and Exit)
//   phase 2  ACTIONS PHASE 2
//            ACTIONS CUSTOM-BACK <store> <offset> <value> MATCH|MISMATCH
// Both end with ACTIONS DONE; a call that comes back where it should have
// restarted prints ACTIONS NO-RESTART <question id>.
#include "emulator/services/PasswordStore.h"
#include "emulator/services/StoreVariables.h"
#include "firmware/apps/Console.h"
#include "firmware/apps/ProbeActionCalls.h"
#include "firmware/apps/ProbeBrowserStandIn.h"
#include "platform/SetupProtocols.h"

namespace {

EFI_SYSTEM_TABLE *System;

// The probe's administrator password: it meets the default policy (at
// least 8 characters, no spaces). The script gives the first entry only:
// the confirmation is typed at the console's keys (the test sends them
// over the serial port), once the script has run out.
const CHAR8 AdminScript[] = "text:Probe#Adm1n";
const CHAR8 WrongAdminScript[] = "text:Wrong#Adm1n,enter";
const CHAR8 RightAdminScript[] = "text:Probe#Adm1n";
const CHAR8 AdminAscii[] = "Probe#Adm1n";
const CHAR16 AdminWide[] = u"Probe#Adm1n";
constexpr UINTN StoreBytesMax = 4096;

void PrintLine(const CHAR16 *Text) {
  ConsolePrint(Text);
  ConsoleNewLine();
}

void ReportPhase(UINT32 Phase) {
  ConsolePrint(u"ACTIONS PHASE ");
  ConsolePrintDecimal(Phase);
  ConsoleNewLine();
}

void Finish() {
  ProbeBrowserStandInRemove();
  ACTIONS_PHASE Done = {};
  ActionsWritePhase(&Done);
  ActionsSetTextMode(1);
  PrintLine(u"ACTIONS DONE");
}

// Presses a question that must restart the machine.
void PressToRestart(const EFI_GUID &FormSet, UINT16 QuestionId) {
  ActionsPress(FormSet, QuestionId);
  ConsolePrint(u"ACTIONS NO-RESTART ");
  ConsolePrintHex(QuestionId);
  ConsoleNewLine();
  Finish();
}

// ---------------------------------------------------------------------------
// Passwords

void ReportAdminHash() {
  CHAR8 Text[PASSWORD_TEXT_CAPACITY] = {0};
  const UINTN Size = ActionsReadVariable(u"AdminPW", gPasswordStoreVariableGuid, Text, sizeof(Text) - 1, NULL);
  ConsolePrint(u"ACTIONS ADMIN-HASH ");
  // The algorithm and the rounds only: the salt and the key stay off the log.
  UINTN Separators = 0;
  for (UINTN Index = 0; Index < Size && Text[Index] != 0; Index++) {
    Separators += Text[Index] == '$' ? 1 : 0;
    if (Separators == 2) {
      break;
    }
    const CHAR16 Shown[2] = {(CHAR16)(UINT8)Text[Index], 0};
    ConsolePrint(Shown);
  }
  ConsolePrint(Size == 0 ? u"NONE " : u" ");
  ConsolePrintDecimal(Size);
  ConsoleNewLine();
}

BOOLEAN AdminStored() {
  UINT8 Byte = 0;
  UINTN Size = sizeof(Byte);
  return System->RuntimeServices->GetVariable(u"AdminPW", &gPasswordStoreVariableGuid, NULL, &Size, &Byte) !=
         EFI_NOT_FOUND;
}

void ReportAdminStored() {
  ConsolePrint(u"ACTIONS ADMIN-STORED ");
  ConsolePrintDecimal(AdminStored() ? 1 : 0);
  ConsoleNewLine();
}

void ReportSecret() {
  UINTN Scanned = 0;
  const UINTN Ascii = ActionsVariablesHolding(AdminAscii, sizeof(AdminAscii) - 1, &Scanned);
  const UINTN Wide = ActionsVariablesHolding(AdminWide, sizeof(AdminWide) - sizeof(CHAR16), &Scanned);
  ConsolePrint(u"ACTIONS SECRET ");
  ConsolePrintDecimal(Scanned);
  ConsolePrint(u" ");
  ConsolePrintDecimal(Ascii);
  ConsolePrint(u" ");
  ConsolePrintDecimal(Wide);
  ConsoleNewLine();
}

// ---------------------------------------------------------------------------
// Stores against the forms' defaults

// Counts, over the first declaration of every store (of FormSet, or all)
// that has defaults and a non-volatile variable, the bytes that are not
// at their default; factory records are no settings.
void CheckFormDefaults(const EFI_GUID *FormSet, const CHAR16 *What) {
  SETUP_FORM_STORES Stores;
  UINTN Checked = 0;
  UINTN Wrong = 0;
  static UINT8 Data[StoreBytesMax];
  if (ReadSetupFormStores(System->BootServices, &Stores) == EFI_SUCCESS) {
    FORM_DEFAULTS *Defaults = &Stores.Defaults;
    for (UINTN Index = 0; Index < Defaults->StoreCount; Index++) {
      FORM_DEFAULTS_STORE &Store = Defaults->Stores[Index];
      CHAR16 Name[128];
      UINT32 Attributes = 0;
      if ((FormSet != NULL && !GuidEquals(Store.FormSetGuid, *FormSet)) ||
          FormStoreDeclaredBefore(Defaults, Index, FormSet)) {
        continue;
      }
      MergeLaterFormDeclarations(Defaults, Index, FormSet);
      if (Store.DefaultedQuestions == 0 || GuidEquals(Store.Guid, gFactoryVariableGuid) ||
          !ActionsStoreName(Store, Name, ARRAY_COUNT(Name))) {
        continue;
      }
      const UINTN Size = ActionsReadVariable(Name, Store.Guid, Data, sizeof(Data), &Attributes);
      if (Size == 0 || (Attributes & EFI_VARIABLE_NON_VOLATILE) == 0) {
        continue;
      }
      Checked++;
      for (UINTN Byte = 0; Byte < Store.Size; Byte++) {
        Wrong += Store.Covered[Byte] != 0 && (Byte >= Size || Data[Byte] != Store.Defaults[Byte]) ? 1 : 0;
      }
    }
    FreeSetupFormStores(System->BootServices, &Stores);
  }
  ConsolePrint(u"ACTIONS DEFAULTS ");
  ConsolePrint(What);
  ConsolePrint(u" ");
  ConsolePrintDecimal(Checked);
  ConsolePrint(u" ");
  ConsolePrintDecimal(Wrong);
  ConsoleNewLine();
}

// The first store of the setup GUID with a non-volatile variable and a
// defaulted byte: its name, GUID, the byte's offset and default.
BOOLEAN PickTarget(ACTIONS_PHASE *Target, UINT8 *Default) {
  SETUP_FORM_STORES Stores;
  if (ReadSetupFormStores(System->BootServices, &Stores) != EFI_SUCCESS) {
    return FALSE;
  }
  static UINT8 Data[StoreBytesMax];
  BOOLEAN Found = FALSE;
  for (UINTN Index = 0; Index < Stores.Defaults.StoreCount && !Found; Index++) {
    const FORM_DEFAULTS_STORE &Store = Stores.Defaults.Stores[Index];
    UINT32 Attributes = 0;
    if (!GuidEquals(Store.Guid, gSetupVariableGuid) || !ActionsStoreName(Store, Target->Name, 54) ||
        ActionsReadVariable(Target->Name, Store.Guid, Data, sizeof(Data), &Attributes) < Store.Size ||
        (Attributes & EFI_VARIABLE_NON_VOLATILE) == 0) {
      continue;
    }
    for (UINTN Byte = 0; Byte < Store.Size && !Found; Byte++) {
      if (Store.Covered[Byte] != 0) {
        Found = TRUE;
        Target->Guid = Store.Guid;
        Target->Offset = (UINT16)Byte;
        *Default = Store.Defaults[Byte];
        Target->Value = (UINT8)(*Default ^ 1);
      }
    }
  }
  FreeSetupFormStores(System->BootServices, &Stores);
  return Found;
}

// The target store's variable with the changed byte.
EFI_STATUS WriteChangedStore(const ACTIONS_PHASE *Target) {
  static UINT8 Data[StoreBytesMax];
  UINT32 Attributes = 0;
  const UINTN Size = ActionsReadVariable(Target->Name, Target->Guid, Data, sizeof(Data), &Attributes);
  if (Size <= Target->Offset) {
    return EFI_NOT_FOUND;
  }
  Data[Target->Offset] = Target->Value;
  return System->RuntimeServices->SetVariable(Target->Name, &Target->Guid, Attributes, Size, Data);
}

void ReportCustomCopies() {
  ConsolePrint(u"ACTIONS CUSTOM-COPIES ");
  ConsolePrintDecimal(ActionsCustomCopies());
  ConsoleNewLine();
}

// <line> <store> <offset> <value> then, for the target, the changed value,
// else MATCH or MISMATCH with it.
void ReportTarget(const CHAR16 *Line, const ACTIONS_PHASE *Target, UINT8 Value, BOOLEAN Compare) {
  ConsolePrint(Line);
  ConsolePrint(Target->Name);
  ConsolePrint(u" ");
  ConsolePrintDecimal(Target->Offset);
  ConsolePrint(u" ");
  ConsolePrintHex(Value);
  ConsolePrint(u" ");
  if (Compare) {
    ConsolePrint(Value == Target->Value ? u"MATCH" : u"MISMATCH");
  } else {
    ConsolePrintHex(Target->Value);
  }
  ConsoleNewLine();
}

UINT8 TargetByte(const ACTIONS_PHASE *Target) {
  static UINT8 Data[StoreBytesMax];
  const UINTN Size = ActionsReadVariable(Target->Name, Target->Guid, Data, sizeof(Data), NULL);
  return Size > Target->Offset ? Data[Target->Offset] : 0xFF;
}

void Bind(EFI_SYSTEM_TABLE *SystemTable) {
  System = SystemTable;
  ConsoleBind(SystemTable);
  ActionsBind(SystemTable);
  ActionsSetTextMode(0);
}

}  // namespace

extern "C" EFI_STATUS EFIAPI ActionsProbeEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  Bind(SystemTable);
  ACTIONS_PHASE Phase;
  ActionsReadPhase(&Phase);
  if (Phase.Phase == 0) {
    // Before the driver's first read of a browser copy: it keeps the
    // protocol it finds first.
    ProbeBrowserStandInInstall(SystemTable);
    ActionsPress(gMainFormSetGuid, 0x1001);
    ActionsSetScript(AdminScript);
    ActionsPress(gSecurityFormSetGuid, 0x2027);
    ActionsRouteStore(gSecurityFormSetGuid, u"KQ_SecurityOptions", gSetupVariableGuid, 16);
    ReportAdminHash();
    ReportSecret();
    if (!AdminStored()) {
      PrintLine(u"ACTIONS NO-PASSWORD");  // nothing for the administrator check to ask for
      Finish();
      return EFI_SUCCESS;
    }
    ActionsSetScript(WrongAdminScript);
    ActionsPress(gSecurityFormSetGuid, 0x201C);
    ReportAdminStored();
    Phase.Phase = 1;
    ActionsWritePhase(&Phase);
    ActionsSetScript(RightAdminScript);
    PressToRestart(gSecurityFormSetGuid, 0x201C);
    return EFI_SUCCESS;
  }
  ReportPhase(Phase.Phase);
  ReportAdminStored();
  CheckFormDefaults(&gSecurityFormSetGuid, u"SECURITY");
  ReportSecret();
  Finish();
  return EFI_SUCCESS;
}

extern "C" EFI_STATUS EFIAPI DefaultsProbeEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  Bind(SystemTable);
  ACTIONS_PHASE Phase;
  ActionsReadPhase(&Phase);
  if (Phase.Phase == 0) {
    UINT8 Default = 0;
    if (!PickTarget(&Phase, &Default)) {
      PrintLine(u"ACTIONS TARGET NONE");
      Finish();
      return EFI_SUCCESS;
    }
    ReportTarget(u"ACTIONS TARGET ", &Phase, Default, FALSE);
    WriteChangedStore(&Phase);
    ProbeBrowserStandInInstall(SystemTable);
    ActionsPress(gMainFormSetGuid, 0x1003);
    ReportCustomCopies();
    Phase.Phase = 1;
    ActionsWritePhase(&Phase);
    PressToRestart(gMainFormSetGuid, 0x1005);
    return EFI_SUCCESS;
  }
  ReportPhase(Phase.Phase);
  if (Phase.Phase == 1) {
    CheckFormDefaults(NULL, u"ALL");
    Phase.Phase = 2;
    ActionsWritePhase(&Phase);
    PressToRestart(gMainFormSetGuid, 0x1004);
    return EFI_SUCCESS;
  }
  ReportTarget(u"ACTIONS CUSTOM-BACK ", &Phase, TargetByte(&Phase), TRUE);
  Finish();
  return EFI_SUCCESS;
}
