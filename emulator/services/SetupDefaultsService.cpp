/*
 * Restores settings from two sources, the forms' standard defaults and a saved set of custom
 * defaults, and handles the passwords that go with a restore. Standard defaults are merged per
 * store and laid over the variable's current bytes. Custom copies are gathered into one byte
 * record by a writer, and a reader walks that record when it is applied. Variable reads share the
 * caller's one scratch buffer, so bytes still needed must be used before the next read.
 */
#include "emulator/services/SetupDefaultsService.h"

#include "emulator/services/StoreVariables.h"
#include "platform/SetupProtocols.h"

namespace {

const CHAR16 Suffix[] = u"_CUSTOM_BS";
// Leaves out the terminator: 10 characters.
constexpr UINTN SuffixLength = ARRAY_COUNT(Suffix) - 1;

BOOLEAN SameGuid(const EFI_GUID &A, const EFI_GUID &B) {
  const UINT8 *Left = (const UINT8 *)&A;
  const UINT8 *Right = (const UINT8 *)&B;
  for (UINTN Index = 0; Index < sizeof(EFI_GUID); Index++) {
    if (Left[Index] != Right[Index]) {
      return FALSE;
    }
  }
  return TRUE;
}

// A null FormSet selects every store.
BOOLEAN InFormSet(const FORM_DEFAULTS_STORE &Store, const EFI_GUID *FormSet) {
  return FormSet == NULL || SameGuid(Store.FormSetGuid, *FormSet);
}

// The variable of a setting: its attributes and size when it exists.
// FALSE for a variable that is missing or cannot be read.
BOOLEAN ReadSetting(const DEFAULTS_VARIABLES *Access, const CHAR16 *Name, const EFI_GUID *Guid, UINT32 *Attributes,
                    UINTN *Size) {
  *Size = Access->ScratchSize;
  // On success the scratch holds the variable's bytes and *Size their number, which the callers
  // rely on; a variable larger than the scratch fails here.
  return Access->GetVariable(Name, Guid, Attributes, Size, Access->Scratch) == EFI_SUCCESS;
}

BOOLEAN WideName(const FORM_DEFAULTS_STORE &Store, CHAR16 *Name, UINTN Capacity) {
  const UINTN Length = FormStoreWideName(Store, Name, Capacity);
  return Length != 0 && Length < Capacity;
}

// The bytes a default sets go over the variable's; the rest stays.
BOOLEAN WriteOneStore(const FORM_DEFAULTS_STORE &Store, const DEFAULTS_VARIABLES *Access) {
  CHAR16 Name[STORE_VARIABLE_NAME_MAX + 1];
  UINT32 Attributes = 0;
  UINTN Size = 0;
  // The order matters: the name must be built before the read uses it, and the attributes mean
  // something only after the read. The read also leaves the current bytes in the scratch for the
  // merge below.
  if (Store.DefaultedQuestions == 0 || SameGuid(Store.Guid, gFactoryVariableGuid) ||
      !WideName(Store, Name, ARRAY_COUNT(Name)) || !ReadSetting(Access, Name, &Store.Guid, &Attributes, &Size) ||
      (Attributes & EFI_VARIABLE_NON_VOLATILE) == 0 || Store.Size > Access->ScratchSize) {
    return FALSE;
  }
  // A variable shorter than its store is extended with zeros, so no stale scratch bytes are
  // written. With 4 bytes stored and a store of 10, bytes 4 to 9 become 0 and 10 bytes are
  // written; a variable of 12 bytes keeps all 12.
  for (UINTN Index = Size; Index < Store.Size; Index++) {
    Access->Scratch[Index] = 0;
  }
  Size = Size < Store.Size ? Store.Size : Size;
  for (UINTN Index = 0; Index < Store.Size; Index++) {
    if (Store.Covered[Index] != 0) {
      Access->Scratch[Index] = Store.Defaults[Index];
    }
  }
  // The attributes go back as they were read, because UEFI refuses to rewrite an existing variable
  // with different ones.
  return Access->SetVariable(Name, &Store.Guid, Attributes, Size, Access->Scratch) == EFI_SUCCESS;
}

// ---------------------------------------------------------------------------
// The saved set

struct SET_WRITER {
  UINT8 *Bytes;
  UINTN Capacity;
  UINTN Used;  // also counted past the capacity
};

// Copies what fits but counts everything, so a single pass both fills the buffer and measures the
// size a full set needs.
VOID PutBytes(SET_WRITER *Writer, const VOID *Bytes, UINTN Count) {
  for (UINTN Index = 0; Index < Count; Index++) {
    if (Writer->Used + Index < Writer->Capacity) {
      Writer->Bytes[Writer->Used + Index] = ((const UINT8 *)Bytes)[Index];
    }
  }
  Writer->Used += Count;
}

// Low byte first, whatever the host's order: 0x0102 in 2 bytes becomes 02 01. Count may be at most
// 8.
VOID PutNumber(SET_WRITER *Writer, UINT64 Value, UINTN Count) {
  UINT8 Bytes[8];
  for (UINTN Index = 0; Index < Count; Index++) {
    Bytes[Index] = (UINT8)(Value >> (8 * Index));
  }
  PutBytes(Writer, Bytes, Count);
}

struct SET_READER {
  const UINT8 *Bytes;
  UINTN Size;
  UINTN Offset;
};

BOOLEAN Take(SET_READER *Reader, UINTN Count, const UINT8 **At) {
  // Offset never passes Size, so this subtraction cannot wrap, whereas adding a huge Count to
  // Offset could.
  if (Count > Reader->Size - Reader->Offset) {
    return FALSE;
  }
  *At = Reader->Bytes + Reader->Offset;
  Reader->Offset += Count;
  return TRUE;
}

BOOLEAN TakeNumber(SET_READER *Reader, UINTN Count, UINT64 *Value) {
  const UINT8 *At = NULL;
  if (!Take(Reader, Count, &At)) {
    return FALSE;
  }
  *Value = 0;
  // Starts from the last byte, the highest one: 02 01 gives 0x0102.
  for (UINTN Index = Count; Index > 0; Index--) {
    *Value = (*Value << 8) | At[Index - 1];
  }
  return TRUE;
}

// Data points into the set being read and is valid only as long as that buffer; the name is a
// terminated copy.
struct SAVED_STORE {
  EFI_GUID Guid;
  CHAR16 Name[CUSTOM_DEFAULTS_NAME_MAX + 1];
  const UINT8 *Data;
  UINTN Size;
};

BOOLEAN TakeStore(SET_READER *Reader, SAVED_STORE *Store) {
  const UINT8 *At = NULL;
  UINT64 Characters = 0;
  UINT64 Size = 0;
  if (!Take(Reader, sizeof(EFI_GUID), &At)) {
    return FALSE;
  }
  for (UINTN Index = 0; Index < sizeof(EFI_GUID); Index++) {
    ((UINT8 *)&Store->Guid)[Index] = At[Index];
  }
  // The length is checked before any character is copied, which keeps the name and its terminator
  // inside Store->Name.
  if (!TakeNumber(Reader, 2, &Characters) || Characters == 0 || Characters > CUSTOM_DEFAULTS_NAME_MAX ||
      !Take(Reader, 2 * Characters, &At)) {
    return FALSE;
  }
  for (UINT64 Index = 0; Index < Characters; Index++) {
    Store->Name[Index] = (CHAR16)(At[2 * Index] | (At[2 * Index + 1] << 8));
  }
  Store->Name[Characters] = 0;
  if (!TakeNumber(Reader, 4, &Size) || !Take(Reader, Size, &At)) {
    return FALSE;
  }
  Store->Data = At;
  Store->Size = (UINTN)Size;
  return TRUE;
}

// Walks the set; with Access, writes each store. FALSE at a layout fault.
BOOLEAN WalkSet(const UINT8 *Set, UINTN Size, const DEFAULTS_VARIABLES *Access, UINTN *Written) {
  SET_READER Reader = {Set, Size, 0};
  UINT64 Count = 0;
  if (!TakeNumber(&Reader, 4, &Count)) {
    return FALSE;
  }
  for (UINT64 Index = 0; Index < Count; Index++) {
    SAVED_STORE Store;
    if (!TakeStore(&Reader, &Store)) {
      return FALSE;
    }
    // Without Access the walk only checks the layout. An empty store is passed over because
    // SetVariable with size 0 would delete the variable.
    if (Access == NULL || SameGuid(Store.Guid, gFactoryVariableGuid) || Store.Size == 0) {
      continue;
    }
    UINT32 Attributes = 0;
    UINTN Existing = 0;
    // Only the attributes matter here: the data written comes from the set, not from the scratch.
    if (ReadSetting(Access, Store.Name, &Store.Guid, &Attributes, &Existing)) {
      if ((Attributes & EFI_VARIABLE_NON_VOLATILE) == 0) {
        continue;
      }
    } else {
      Attributes = CUSTOM_DEFAULTS_NEW_ATTRIBUTES;
    }
    if (Access->SetVariable(Store.Name, &Store.Guid, Attributes, Store.Size, Store.Data) == EFI_SUCCESS) {
      (*Written)++;
    }
  }
  // Bytes left over after the last store also count as a layout fault.
  return Reader.Offset == Reader.Size;
}

// The length of a copy's store name ("<store>_CUSTOM_BS"), 0 when Name is
// no copy's.
UINTN StoreNameLength(const CHAR16 *Name) {
  UINTN Length = 0;
  while (Name[Length] != 0) {
    Length++;
  }
  // A name that is nothing but the suffix has no store. "Setup_CUSTOM_BS" has 15 characters and
  // gives 5.
  if (Length <= SuffixLength) {
    return 0;
  }
  for (UINTN Index = 0; Index < SuffixLength; Index++) {
    if (Name[Length - SuffixLength + Index] != Suffix[Index]) {
      return 0;
    }
  }
  return Length - SuffixLength;
}

// Appends the copy Name/Guid to the set when it is one to keep.
BOOLEAN KeepCopy(const DEFAULTS_VARIABLES *Access, CHAR16 *Name, const EFI_GUID &Guid, SET_WRITER *Writer) {
  const UINTN StoreLength = StoreNameLength(Name);
  UINT32 Attributes = 0;
  UINTN Size = 0;
  if (StoreLength == 0 || StoreLength > CUSTOM_DEFAULTS_NAME_MAX || SameGuid(Guid, gFactoryVariableGuid) ||
      !ReadSetting(Access, Name, &Guid, &Attributes, &Size) || Attributes != EFI_VARIABLE_BOOTSERVICE_ACCESS) {
    return FALSE;
  }
  const UINTN CopySize = Size;
  // The name is cut in place to look up the store itself, so "Setup_CUSTOM_BS" reads "Setup" for a
  // moment.
  const CHAR16 Saved = Name[StoreLength];
  Name[StoreLength] = 0;
  UINTN StoreSize = 0;
  UINT32 StoreAttributes = 0;
  const BOOLEAN StoreExists = ReadSetting(Access, Name, &Guid, &StoreAttributes, &StoreSize);
  BOOLEAN Keep = !StoreExists || (StoreAttributes & EFI_VARIABLE_NON_VOLATILE) != 0;
  if (Keep) {
    // The store's read took the scratch: read the copy again.
    Name[StoreLength] = Saved;
    Size = Access->ScratchSize;
    // The size must match the first read, or the copy is left out. Nothing is appended before this
    // point, so a refused copy leaves no partial record in the set.
    Keep = Access->GetVariable(Name, &Guid, NULL, &Size, Access->Scratch) == EFI_SUCCESS && Size == CopySize;
    if (Keep) {
      PutBytes(Writer, &Guid, sizeof(Guid));
      PutNumber(Writer, StoreLength, 2);
      for (UINTN Index = 0; Index < StoreLength; Index++) {
        PutNumber(Writer, Name[Index], 2);
      }
      PutNumber(Writer, Size, 4);
      PutBytes(Writer, Access->Scratch, Size);
    }
  }
  // The caller's enumeration continues from this name, so it must be whole again on the path that
  // kept nothing too.
  Name[StoreLength] = Saved;
  return Keep;
}

const CHAR16 *const ClearedPasswords[] = {u"AdminPW", u"PowerOnPW"};
constexpr UINTN PasswordRecordSize = 188;

// The handle of the password Name, when one is set.
BOOLEAN FindPassword(PASSWORD_SERVICE_PROTOCOL *Service, const CHAR16 *Name, UINT64 *Handle) {
  UINT32 Value = 0;
  UINTN Size = PasswordRecordSize;
  UINT8 Record[PasswordRecordSize] = {0};
  UINTN Count = 0;
  if (Service->LookupPassword == NULL || Service->LookupPassword(Name, &Value, &Size, Record, &Count) != EFI_SUCCESS ||
      Count != 1) {
    return FALSE;
  }
  *Handle = 0;
  // The record's first 8 bytes are the handle, low byte first.
  for (UINTN Index = 0; Index < sizeof(*Handle); Index++) {
    *Handle |= (UINT64)Record[Index] << (8 * Index);
  }
  return TRUE;
}

}  // namespace

BOOLEAN DefaultsCredentialAccepted(PASSWORD_SERVICE_PROTOCOL *Service, const CHAR16 *Password) {
  UINT64 Handle = 0;
  if (Service == NULL || !FindPassword(Service, u"AdminPW", &Handle)) {
    return TRUE;  // no administrator password to hold the restore back
  }
  // A password is set, so a missing credential or verify function refuses the restore.
  if (Password == NULL || Service->VerifyPassword == NULL) {
    return FALSE;
  }
  UINTN Length = 0;
  // Bounds the scan of an unterminated text: the length stops at 1001. It is passed on in bytes
  // without the terminator, so 5 characters give 10.
  while (Length <= 1000 && Password[Length] != 0) {
    Length++;
  }
  return Service->VerifyPassword((UINTN)Handle, 1, 0, Password, Length * sizeof(CHAR16)) != FALSE;
}

VOID ClearPasswordsForGood(PASSWORD_SERVICE_PROTOCOL *Service) {
  if (Service == NULL || Service->ClearPassword == NULL) {
    return;
  }
  BOOLEAN Cleared = FALSE;
  for (const CHAR16 *Name : ClearedPasswords) {
    UINT64 Handle = 0;
    if (FindPassword(Service, Name, &Handle) && Service->ClearPassword((UINTN)Handle)) {
      Cleared = TRUE;
    }
  }
  // One completion covers both passwords, and none is made when nothing was cleared.
  if (Cleared && Service->CompletePasswordChanges != NULL) {
    Service->CompletePasswordChanges(TRUE);
  }
}

BOOLEAN DefaultsRequestValid(const DEFAULTS_REQUEST *Request) {
  // Kind and address are checked first, since the return below follows Credential as a pointer.
  if (Request == NULL || Request->Kind != 1 || Request->Credential == 0) {
    return FALSE;
  }
  return ((const DEFAULTS_CREDENTIAL *)(UINTN)Request->Credential)->Kind == 4;
}

const CHAR16 *DefaultsRequestPassword(const DEFAULTS_REQUEST *Request) {
  // Only a valid request has a credential that may be read; a zero Password field comes out as
  // null.
  if (!DefaultsRequestValid(Request)) {
    return NULL;
  }
  return (const CHAR16 *)(UINTN)((const DEFAULTS_CREDENTIAL *)(UINTN)Request->Credential)->Password;
}

UINTN WriteFormDefaultsOverVariables(FORM_DEFAULTS *Defaults, const EFI_GUID *FormSet,
                                     const DEFAULTS_VARIABLES *Access) {
  UINTN Written = 0;
  for (UINTN Index = 0; Index < Defaults->StoreCount; Index++) {
    FORM_DEFAULTS_STORE &Store = Defaults->Stores[Index];
    // Stores declared more than once are handled at their first declaration, which takes in the
    // later ones just below; writing them again would repeat the work.
    if (!InFormSet(Store, FormSet) || FormStoreDeclaredBefore(Defaults, Index, FormSet)) {
      continue;
    }
    MergeLaterFormDeclarations(Defaults, Index, FormSet);
    Written += WriteOneStore(Store, Access) ? 1 : 0;
  }
  return Written;
}

EFI_STATUS CollectCustomDefaults(const DEFAULTS_VARIABLES *Access, UINT8 *Set, UINTN Capacity, UINTN *SetSize,
                                 UINTN *Count) {
  SET_WRITER Writer = {Set, Capacity, 0};
  // Holds the place of the store count, which is known only after the walk.
  PutNumber(&Writer, 0, 4);
  UINTN Kept = 0;
  CHAR16 Name[512] = {0};  // longer than any name a store or a firmware variable takes
  EFI_GUID Guid = {};
  for (;;) {
    // The call overwrites the size, so it is set anew each round; Name and Guid carry the position
    // in the enumeration.
    UINTN NameSize = sizeof(Name);
    const EFI_STATUS Status = Access->GetNextVariableName(&NameSize, Name, &Guid);
    if (Status == EFI_BUFFER_TOO_SMALL) {
      return EFI_BAD_BUFFER_SIZE;  // a name longer than any store's: the walk cannot go on past it
    }
    if (Status != EFI_SUCCESS) {
      break;
    }
    Kept += KeepCopy(Access, Name, Guid, &Writer) ? 1 : 0;
  }
  *SetSize = Writer.Used;
  if (Count != NULL) {
    *Count = Kept;
  }
  if (Kept == 0) {
    return EFI_NOT_FOUND;
  }
  // One store "Setup" with 100 data bytes needs 4 + 16 + 2 + 10 + 4 + 100 = 136 bytes. The count
  // is filled in only once everything fits, so Set may be null when Capacity is 0.
  if (Writer.Used > Capacity) {
    return EFI_BUFFER_TOO_SMALL;
  }
  for (UINTN Index = 0; Index < 4; Index++) {
    Set[Index] = (UINT8)(Kept >> (8 * Index));
  }
  return EFI_SUCCESS;
}

EFI_STATUS ApplyCustomDefaultsSet(const UINT8 *Set, UINTN Size, const DEFAULTS_VARIABLES *Access, UINTN *Written) {
  UINTN Count = 0;
  // This first pass has no Access and writes nothing, so a fault near the end of the set is found
  // before the first variable changes. Count stays 0 for the second pass.
  if (Set == NULL || !WalkSet(Set, Size, NULL, &Count)) {
    return EFI_VOLUME_CORRUPTED;
  }
  WalkSet(Set, Size, Access, &Count);
  if (Written != NULL) {
    *Written = Count;
  }
  return EFI_SUCCESS;
}
