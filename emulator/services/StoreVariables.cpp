// Creating the missing Setup store variables from the forms' defaults.
#include "emulator/services/StoreVariables.h"

const CHAR8 *const SetupVolatileStores[] = {
    "PlatformSupport",     "SetupMiscMemFlags",   "SetupMemFlags", "SecurityMemFlags",
    "MudAndSysIdsDisplay", "RestoreApplyDisplay", "PwDisplay",     "KqCpuFlags",
};
const UINTN SetupVolatileStoreCount = ARRAY_COUNT(SetupVolatileStores);

namespace {

// Store.Name is measured by NameLength, the list's names by their terminator, so a match needs
// both to end together. A store named "Pw" stops at Length 2 against "PwDisplay", where 'D'
// follows, and does not match.
BOOLEAN IsVolatileStore(const FORM_DEFAULTS_STORE &Store) {
  for (UINTN Row = 0; Row < SetupVolatileStoreCount; Row++) {
    const CHAR8 *Name = SetupVolatileStores[Row];
    UINTN Length = 0;
    while (Name[Length] != 0 && Length < Store.NameLength && Name[Length] == Store.Name[Length]) {
      Length++;
    }
    if (Length == Store.NameLength && Name[Length] == 0) {
      return TRUE;
    }
  }
  return FALSE;
}

// Writes Store's variable when it has none; *Wrote tells whether it did.
EFI_STATUS CreateOne(const FORM_DEFAULTS_STORE &Store, const STORE_VARIABLE_ACCESS *Access, BOOLEAN *Wrote) {
  *Wrote = FALSE;
  CHAR16 Name[STORE_VARIABLE_NAME_MAX + 1];
  // The buffer has room for 128 characters and the terminator. A length of 0 or above 128 is
  // refused before Name reaches the variable services.
  const UINTN Length = FormStoreWideName(Store, Name, ARRAY_COUNT(Name));
  if (Length == 0 || Length > STORE_VARIABLE_NAME_MAX) {
    return EFI_BAD_BUFFER_SIZE;
  }
  UINTN Size = 0;
  // With a size of 0 and no data buffer this asks only whether the variable exists: one that holds
  // data answers EFI_BUFFER_TOO_SMALL, and its contents are never read.
  const EFI_STATUS Probe = Access->GetVariable(Name, &Store.Guid, NULL, &Size, NULL);
  if (Probe != EFI_NOT_FOUND) {
    return EFI_SUCCESS;  // there, or not to be told: left as it is
  }
  UINT32 Attributes = IsVolatileStore(Store) ? STORE_VOLATILE_ATTRIBUTES : Access->Attributes;
  // The last choice wins: an EFI store's own nonzero attributes replace both the volatile set and
  // Access->Attributes. An EFI store with attributes 0 keeps what the line above chose.
  if (Store.Kind == FORM_STORE_EFI && Store.Attributes != 0) {
    Attributes = Store.Attributes;
  }
  const EFI_STATUS Status = Access->SetVariable(Name, &Store.Guid, Attributes, Store.Size, Store.Defaults);
  *Wrote = Status == EFI_SUCCESS;
  return Status;
}

}  // namespace

// The lengths are compared first, so the name loop can index both names by A.NameLength. Names
// compare by exact character, GUIDs byte by byte.
BOOLEAN SameFormStore(const FORM_DEFAULTS_STORE &A, const FORM_DEFAULTS_STORE &B) {
  if (A.NameLength != B.NameLength) {
    return FALSE;
  }
  const UINT8 *Left = (const UINT8 *)&A.Guid;
  const UINT8 *Right = (const UINT8 *)&B.Guid;
  for (UINTN Index = 0; Index < sizeof(EFI_GUID); Index++) {
    if (Left[Index] != Right[Index]) {
      return FALSE;
    }
  }
  for (UINTN Index = 0; Index < A.NameLength; Index++) {
    if (A.Name[Index] != B.Name[Index]) {
      return FALSE;
    }
  }
  return TRUE;
}

// A null FormSet accepts every store, which is how CreateMissingStoreVariables merges across form
// sets.
static BOOLEAN DeclaredIn(const FORM_DEFAULTS_STORE &Store, const EFI_GUID *FormSet) {
  if (FormSet == NULL) {
    return TRUE;
  }
  const UINT8 *Left = (const UINT8 *)&Store.FormSetGuid;
  const UINT8 *Right = (const UINT8 *)FormSet;
  for (UINTN Index = 0; Index < sizeof(EFI_GUID); Index++) {
    if (Left[Index] != Right[Index]) {
      return FALSE;
    }
  }
  return TRUE;
}

// Only the earlier records are held against FormSet; the record at Index is not, so a caller that
// filters must choose Index itself.
BOOLEAN FormStoreDeclaredBefore(const FORM_DEFAULTS *Defaults, UINTN Index, const EFI_GUID *FormSet) {
  for (UINTN Earlier = 0; Earlier < Index; Earlier++) {
    if (DeclaredIn(Defaults->Stores[Earlier], FormSet) && SameFormStore(Defaults->Stores[Earlier], Defaults->Stores[Index])) {
      return TRUE;
    }
  }
  return FALSE;
}

// Call it once per first record: a second run would take no new bytes but would add the later
// question counts again.
VOID MergeLaterFormDeclarations(FORM_DEFAULTS *Defaults, UINTN First, const EFI_GUID *FormSet) {
  FORM_DEFAULTS_STORE &Store = Defaults->Stores[First];
  for (UINTN Later = First + 1; Later < Defaults->StoreCount; Later++) {
    const FORM_DEFAULTS_STORE &Other = Defaults->Stores[Later];
    if (!DeclaredIn(Other, FormSet) || !SameFormStore(Store, Other)) {
      continue;
    }
    // The first declaration's size stands, so a longer one adds only the bytes both have: with
    // sizes 4 and 6, bytes 4 and 5 of the later one are dropped.
    const UINTN Common = Store.Size < Other.Size ? Store.Size : Other.Size;
    for (UINTN Byte = 0; Byte < Common; Byte++) {
      // Marking the byte covered keeps a third declaration from replacing what the second
      // supplied. Covered, not the value, decides, so a default of 0 set by a question also holds.
      if (Store.Covered[Byte] == 0 && Other.Covered[Byte] != 0) {
        Store.Defaults[Byte] = Other.Defaults[Byte];
        Store.Covered[Byte] = 1;
      }
    }
    Store.DefaultedQuestions += Other.DefaultedQuestions;
  }
}

EFI_STATUS CreateMissingStoreVariables(FORM_DEFAULTS *Defaults, const STORE_VARIABLE_ACCESS *Access, UINTN *Created) {
  if (Defaults == NULL || Access == NULL || Access->GetVariable == NULL || Access->SetVariable == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_STATUS Result = EFI_SUCCESS;
  UINTN Count = 0;
  for (UINTN Index = 0; Index < Defaults->StoreCount; Index++) {
    // A repeated declaration has already been merged into its first record, so it is skipped here.
    // The merge must come before CreateOne, which writes Store.Defaults as it then stands.
    if (FormStoreDeclaredBefore(Defaults, Index, NULL)) {
      continue;
    }
    MergeLaterFormDeclarations(Defaults, Index, NULL);
    BOOLEAN Wrote = FALSE;
    const EFI_STATUS Status = CreateOne(Defaults->Stores[Index], Access, &Wrote);
    Count += Wrote ? 1 : 0;
    // Only the first error is kept, and the loop goes on, so one refused store does not stop the
    // others from being created.
    if (EFI_ERROR(Status) && !EFI_ERROR(Result)) {
      Result = Status;
    }
  }
  if (Created != NULL) {
    *Created = Count;
  }
  return Result;
}
