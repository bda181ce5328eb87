/*
 * Connects the shared defaults logic to the firmware's runtime variables and to pool memory. Each
 * protocol member checks its request, runs one piece of work and prints a result line; three of
 * them do so through Serve, while RestoreSecurityDefaults has its own path because it also needs a
 * password. The work functions get variable access and a scratch buffer from OpenAccess and free
 * that buffer themselves. System and Passwords are shared by all of this, so CompanionDefaultsInit
 * must run before a member is called.
 */
#include "firmware/companion/CompanionDefaults.h"

#include "emulator/services/SetupDefaultsService.h"
#include "firmware/apps/Console.h"
#include "firmware/companion/SetupFormStores.h"
#include "platform/SetupProtocols.h"

namespace {

EFI_SYSTEM_TABLE *System MODULE_STATE;
PASSWORD_SERVICE_PROTOCOL *Passwords MODULE_STATE;
constexpr UINTN ScratchSize = 64 * 1024;  // the largest store's bytes
// Without runtime access the saved set is out of the operating system's reach once boot services
// have ended.
constexpr UINT32 SetAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;

// Returns Status unchanged, so a member can report and return in one statement.
EFI_STATUS Report(const CHAR16 *Member, EFI_STATUS Status, UINTN Written) {
  ConsolePrint(u"COMPANION DEFAULTS ");
  ConsolePrint(Member);
  ConsolePrint(u" ");
  ConsolePrintHex(Status);
  ConsolePrint(u" ");
  ConsolePrintDecimal(Written);
  ConsoleNewLine();
  return Status;
}

VOID *Allocate(UINTN Size) {
  VOID *Buffer = NULL;
  return System->BootServices->AllocatePool(EfiBootServicesData, Size, &Buffer) == EFI_SUCCESS ? Buffer : NULL;
}

// Takes NULL, so the cleanup code can free every buffer without asking which allocation failed.
VOID Free(VOID *Buffer) {
  if (Buffer != NULL) {
    System->BootServices->FreePool(Buffer);
  }
}

// The firmware's variables with a pool scratch buffer; FALSE when the pool
// is out.
BOOLEAN OpenAccess(DEFAULTS_VARIABLES *Access) {
  EFI_RUNTIME_SERVICES *Runtime = System->RuntimeServices;
  Access->GetVariable = Runtime->GetVariable;
  Access->SetVariable = Runtime->SetVariable;
  Access->GetNextVariableName = Runtime->GetNextVariableName;
  // Scratch is assigned even when the allocation fails; it is then NULL, and callers may pass it
  // to Free after either outcome.
  Access->Scratch = (UINT8 *)Allocate(ScratchSize);
  Access->ScratchSize = ScratchSize;
  return Access->Scratch != NULL;
}

// The forms' defaults (of FormSet's stores, or all) over the variables.
EFI_STATUS WriteFormDefaults(const EFI_GUID *FormSet, UINTN *Written) {
  *Written = 0;
  SETUP_FORM_STORES Stores;
  EFI_STATUS Status = ReadSetupFormStores(System->BootServices, &Stores);
  if (Status != EFI_SUCCESS) {
    return Status;
  }
  DEFAULTS_VARIABLES Access;
  if (OpenAccess(&Access)) {
    *Written = WriteFormDefaultsOverVariables(&Stores.Defaults, FormSet, &Access);
  } else {
    Status = EFI_OUT_OF_RESOURCES;
  }
  Free(Access.Scratch);
  FreeSetupFormStores(System->BootServices, &Stores);
  return Status;
}

// One member's work for a valid request, reported with what it counted
// (variables written, copies saved).
EFI_STATUS Serve(DEFAULTS_REQUEST *Request, const CHAR16 *Member, EFI_STATUS (*Work)(UINTN *Count)) {
  // Stays 0 for an invalid request, whose Work is never run.
  UINTN Count = 0;
  const EFI_STATUS Status = DefaultsRequestValid(Request) ? Work(&Count) : EFI_INVALID_PARAMETER;
  return Report(Member, Status, Count);
}

// Gives WriteFormDefaults the one-argument shape that Serve expects; the NULL form set selects all
// stores.
EFI_STATUS WriteAllFormDefaults(UINTN *Written) { return WriteFormDefaults(NULL, Written); }

EFI_STATUS EFIAPI ApplyFactoryDefaults(DEFAULTS_REQUEST *Request) {
  return Serve(Request, u"APPLY-FACTORY", WriteAllFormDefaults);
}

EFI_STATUS ApplySaved(UINTN *Written) {
  UINTN Size = 0;
  EFI_RUNTIME_SERVICES *Runtime = System->RuntimeServices;
  // Asks only for the size. When nothing was saved, the firmware's EFI_NOT_FOUND goes back to the
  // caller as it is.
  EFI_STATUS Status = Runtime->GetVariable(CustomDefaultsVariableName, &gCustomDefaultsVariableGuid, NULL, &Size, NULL);
  if (Status != EFI_BUFFER_TOO_SMALL) {
    return Status == EFI_SUCCESS ? EFI_VOLUME_CORRUPTED : Status;  // an empty set cannot be one
  }
  UINT8 *Set = (UINT8 *)Allocate(Size);
  DEFAULTS_VARIABLES Access;
  // Opened before Set is tested, so that Access.Scratch has a value to free below even when the
  // allocation of Set failed.
  const BOOLEAN Open = OpenAccess(&Access);
  if (Set == NULL || !Open) {
    Status = EFI_OUT_OF_RESOURCES;
  } else {
    Status = Runtime->GetVariable(CustomDefaultsVariableName, &gCustomDefaultsVariableGuid, NULL, &Size, Set);
    if (Status == EFI_SUCCESS) {
      Status = ApplyCustomDefaultsSet(Set, Size, &Access, Written);
    }
  }
  Free(Set);
  Free(Access.Scratch);
  return Status;
}

EFI_STATUS EFIAPI ApplyCustomDefaults(DEFAULTS_REQUEST *Request) { return Serve(Request, u"APPLY-CUSTOM", ApplySaved); }

EFI_STATUS SaveCopies(UINTN *Count) {
  DEFAULTS_VARIABLES Access;
  UINT8 *Set = NULL;
  UINTN Size = 0;
  // The first pass has no buffer and only measures: EFI_BUFFER_TOO_SMALL brings the needed bytes
  // in Size, and a second pass fills a buffer of that length. Any other error skips both the
  // second pass and the write, which leaves the earlier set in place.
  EFI_STATUS Status = OpenAccess(&Access) ? CollectCustomDefaults(&Access, NULL, 0, &Size, Count) : EFI_OUT_OF_RESOURCES;
  if (Status == EFI_BUFFER_TOO_SMALL) {
    Set = (UINT8 *)Allocate(Size);
    Status = Set == NULL ? EFI_OUT_OF_RESOURCES : CollectCustomDefaults(&Access, Set, Size, &Size, Count);
  }
  if (Status == EFI_SUCCESS) {
    Status = System->RuntimeServices->SetVariable(CustomDefaultsVariableName, &gCustomDefaultsVariableGuid,
                                                  SetAttributes, Size, Set);
  }
  // Copies that were collected but not stored must not be reported as saved.
  if (Status != EFI_SUCCESS) {
    *Count = 0;
  }
  Free(Set);
  Free(Access.Scratch);
  return Status;
}

EFI_STATUS EFIAPI SaveCustomDefaults(DEFAULTS_REQUEST *Request) { return Serve(Request, u"SAVE-CUSTOM", SaveCopies); }

// Status holds the answer for the step reached so far: an invalid request first, then a refused
// password, then the outcome of the write. Nothing is written before the credential is accepted.
EFI_STATUS EFIAPI RestoreSecurityDefaults(DEFAULTS_REQUEST *Request) {
  UINTN Written = 0;
  EFI_STATUS Status = EFI_INVALID_PARAMETER;
  if (DefaultsRequestValid(Request)) {
    Status = EFI_SECURITY_VIOLATION;
    if (DefaultsCredentialAccepted(Passwords, DefaultsRequestPassword(Request))) {
      Status = WriteFormDefaults(&gSecurityFormSetGuid, &Written);
      // The passwords go last: if the defaults could not be written, they stay as they were.
      if (Status == EFI_SUCCESS) {
        ClearPasswordsForGood(Passwords);
      }
    }
  }
  return Report(u"RESTORE-SECURITY", Status, Written);
}

SETUP_DEFAULTS_PROTOCOL Defaults MODULE_STATE = {ApplyFactoryDefaults, ApplyCustomDefaults, SaveCustomDefaults,
                                                 RestoreSecurityDefaults};

}  // namespace

VOID CompanionDefaultsInit(EFI_SYSTEM_TABLE *SystemTable, PASSWORD_SERVICE_PROTOCOL *PasswordService) {
  System = SystemTable;
  Passwords = PasswordService;
}

SETUP_DEFAULTS_PROTOCOL *CompanionSetupDefaults() { return &Defaults; }
