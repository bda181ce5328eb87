#include "emulator/services/PasswordStore.h"

#include "emulator/services/PasswordPolicy.h"
#include "platform/SetupProtocols.h"

namespace {

const CHAR16 *const PasswordNames[PASSWORD_SLOT_COUNT] = {u"AdminPW", u"PowerOnPW"};
const CHAR16 SecurityStateName[] = u"SecurityState";
const CHAR16 SecurityOptionsName[] = u"KQ_SecurityOptions";
const CHAR16 MiscFlagsName[] = u"SetupMiscMemFlags";
constexpr UINT32 StoreAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
constexpr UINT8 ManufacturingMode = 1;
constexpr UINTN MiscFlagsRoom = 256;
constexpr UINTN OptionsRoom = 64;

// The characters of Text before its terminator, looking at no more than
// Limit + 1 of them; Limit + 1 means "longer than Limit".
UINTN BoundedLength(const CHAR16 *Text, UINTN Limit) {
  UINTN Length = 0;
  while (Length <= Limit && Text[Length] != 0) {
    Length++;
  }
  return Length;
}

VOID Wipe(VOID *Buffer, UINTN Size) {
  volatile UINT8 *At = (volatile UINT8 *)Buffer;
  for (UINTN Index = 0; Index < Size; Index++) {
    At[Index] = 0;
  }
}

VOID CopyText(CHAR8 *To, const CHAR8 *From, UINTN Capacity) {
  UINTN Index = 0;
  for (; Index + 1 < Capacity && From[Index] != 0; Index++) {
    To[Index] = From[Index];
  }
  To[Index] = 0;
}

UINTN TextLength(const CHAR8 *Text, UINTN Capacity) {
  UINTN Length = 0;
  while (Length < Capacity && Text[Length] != 0) {
    Length++;
  }
  return Length;
}

// The stored hash text of a slot into Text; FALSE when none is stored. A
// variable too large for any hash text still counts as a password (which
// then never verifies), so that damage does not open the machine.
BOOLEAN ReadStored(const PASSWORD_STORE *Store, UINTN Slot, CHAR8 Text[PASSWORD_TEXT_CAPACITY]) {
  UINTN Size = PASSWORD_TEXT_CAPACITY - 1;
  Text[0] = 0;
  const EFI_STATUS Status = Store->Variables.GetVariable(PasswordNames[Slot], (EFI_GUID *)&Store->StoreGuid, NULL,
                                                         &Size, Text);
  if (Status == EFI_BUFFER_TOO_SMALL) {
    Text[0] = 0;
    return TRUE;
  }
  if (Status != EFI_SUCCESS || Size == 0) {
    return FALSE;
  }
  Text[Size] = 0;
  return TRUE;
}

BOOLEAN IsStored(const PASSWORD_STORE *Store, UINTN Slot) {
  CHAR8 Text[PASSWORD_TEXT_CAPACITY];
  const BOOLEAN Found = ReadStored(Store, Slot, Text);
  Wipe(Text, sizeof(Text));
  return Found;
}

// The hash text the members see for a slot (pending first); FALSE: none.
BOOLEAN Effective(const PASSWORD_STORE *Store, UINTN Slot, CHAR8 Text[PASSWORD_TEXT_CAPACITY]) {
  const PASSWORD_SLOT &Entry = Store->Slots[Slot];
  if (!Entry.Pending) {
    return ReadStored(Store, Slot, Text);
  }
  if (Entry.HasNext) {
    CopyText(Text, Entry.Next, PASSWORD_TEXT_CAPACITY);
  }
  return Entry.HasNext;
}

INTN SlotOfHandle(UINTN Handle) {
  if (Handle <= PASSWORD_HANDLE_BASE || Handle > PASSWORD_HANDLE_BASE + PASSWORD_SLOT_COUNT) {
    return -1;
  }
  return (INTN)(Handle - PASSWORD_HANDLE_BASE - 1);
}

// The policy is the one saved in KQ_SecurityOptions, not a form's unsaved
// copy.
EFI_STATUS CheckPolicy(const PASSWORD_STORE *Store, const CHAR16 *Password, UINTN *Length) {
  *Length = BoundedLength(Password, PASSWORD_MAX_CHARS);
  UINT8 Options[OptionsRoom];
  UINTN Size = sizeof(Options);
  if (Store->Variables.GetVariable(SecurityOptionsName, (EFI_GUID *)&gSetupVariableGuid, NULL, &Size, Options) !=
      EFI_SUCCESS) {
    Size = 0;
  }
  PASSWORD_POLICY Policy;
  ReadPasswordPolicy(Size != 0 ? Options : NULL, Size, &Policy);
  return PasswordPolicyBreaches(Password, *Length, &Policy) == 0 ? EFI_SUCCESS : EFI_SECURITY_VIOLATION;
}

// Checks the policy, hashes the new password and holds it pending.
EFI_STATUS HoldNew(PASSWORD_STORE *Store, UINTN Slot, const CHAR16 *NewPassword) {
  UINTN Length = 0;
  EFI_STATUS Status = CheckPolicy(Store, NewPassword, &Length);
  CHAR8 Text[PASSWORD_TEXT_CAPACITY];
  if (Status == EFI_SUCCESS) {
    Status = Store->Hasher.Hash(Store->Hasher.Context, NewPassword, Length, Text, sizeof(Text));
  }
  if (Status == EFI_SUCCESS) {
    PASSWORD_SLOT &Entry = Store->Slots[Slot];
    Entry.Pending = TRUE;
    Entry.HasNext = TRUE;
    CopyText(Entry.Next, Text, sizeof(Entry.Next));
  }
  Wipe(Text, sizeof(Text));
  return Status;
}

EFI_STATUS WriteSlot(PASSWORD_STORE *Store, UINTN Slot) {
  PASSWORD_SLOT &Entry = Store->Slots[Slot];
  EFI_GUID *Guid = &Store->StoreGuid;
  if (Entry.HasNext) {
    return Store->Variables.SetVariable(PasswordNames[Slot], Guid, StoreAttributes,
                                        TextLength(Entry.Next, sizeof(Entry.Next)) + 1, Entry.Next);
  }
  return IsStored(Store, Slot) ? Store->Variables.SetVariable(PasswordNames[Slot], Guid, 0, 0, NULL) : EFI_SUCCESS;
}

VOID LeaveManufacturingMode(PASSWORD_STORE *Store) {
  if (Store->SecurityState == NULL || (UINT8)*Store->SecurityState != ManufacturingMode ||
      !IsStored(Store, PASSWORD_SLOT_ADMIN)) {
    return;
  }
  *Store->SecurityState &= ~(UINT64)0xFF;
  UINT8 Left = 0;
  Store->Variables.SetVariable(SecurityStateName, &Store->StoreGuid, StoreAttributes, sizeof(Left), &Left);
}

}  // namespace

VOID PasswordStoreInit(PASSWORD_STORE *Store, const PASSWORD_STORE_VARIABLES *Variables,
                       const PASSWORD_HASHER *Hasher, const EFI_GUID *StoreGuid, BOOLEAN Writable,
                       UINT64 *SecurityState) {
  Wipe(Store, sizeof(*Store));
  Store->Variables = *Variables;
  Store->Hasher = *Hasher;
  Store->StoreGuid = *StoreGuid;
  Store->Writable = Writable;
  Store->SecurityState = SecurityState;
}

VOID PasswordStoreLoadSecurityState(PASSWORD_STORE *Store) {
  UINT8 Left = 0;
  UINTN Size = sizeof(Left);
  if (Store->SecurityState != NULL &&
      Store->Variables.GetVariable(SecurityStateName, &Store->StoreGuid, NULL, &Size, &Left) == EFI_SUCCESS &&
      Size == 1) {
    *Store->SecurityState = (*Store->SecurityState & ~(UINT64)0xFF) | Left;
  }
}

INTN PasswordSlotOfName(const CHAR16 *Name) {
  if (Name == NULL) {
    return -1;
  }
  const UINTN Length = BoundedLength(Name, 32);
  for (UINTN Slot = 0; Slot < PASSWORD_SLOT_COUNT; Slot++) {
    const CHAR16 *Known = PasswordNames[Slot];
    UINTN Index = 0;
    while (Index < Length && Known[Index] == Name[Index]) {
      Index++;
    }
    if (Index == Length && Known[Index] == 0) {
      return (INTN)Slot;
    }
  }
  return -1;
}

BOOLEAN PasswordStoreIsSet(const PASSWORD_STORE *Store, UINTN Slot) {
  if (Slot >= PASSWORD_SLOT_COUNT) {
    return FALSE;
  }
  CHAR8 Text[PASSWORD_TEXT_CAPACITY];
  const BOOLEAN Set = Effective(Store, Slot, Text);
  Wipe(Text, sizeof(Text));
  return Set;
}

BOOLEAN PasswordStoreIsPending(const PASSWORD_STORE *Store) {
  for (const PASSWORD_SLOT &Entry : Store->Slots) {
    if (Entry.Pending) {
      return TRUE;
    }
  }
  return FALSE;
}

EFI_STATUS PasswordStoreSet(PASSWORD_STORE *Store, const CHAR16 *Name, const CHAR16 *NewPassword, UINT64 *Handle) {
  const INTN Slot = PasswordSlotOfName(Name);
  if (Slot < 0 || NewPassword == NULL || Handle == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  if (!Store->Writable) {
    return EFI_WRITE_PROTECTED;
  }
  if (PasswordStoreIsSet(Store, (UINTN)Slot)) {
    return EFI_ALREADY_STARTED;
  }
  const EFI_STATUS Status = HoldNew(Store, (UINTN)Slot, NewPassword);
  if (Status == EFI_SUCCESS) {
    *Handle = PASSWORD_HANDLE_BASE + (UINT64)Slot + 1;
  }
  return Status;
}

EFI_STATUS PasswordStoreChange(PASSWORD_STORE *Store, UINTN Handle, const CHAR16 *OldPassword,
                               const CHAR16 *NewPassword) {
  const INTN Slot = SlotOfHandle(Handle);
  if (Slot < 0 || OldPassword == NULL || NewPassword == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  if (!Store->Writable) {
    return EFI_WRITE_PROTECTED;
  }
  if (!PasswordStoreIsSet(Store, (UINTN)Slot)) {
    return EFI_NOT_FOUND;
  }
  const UINTN OldLength = BoundedLength(OldPassword, PASSWORD_MAX_CHARS);
  if (!PasswordStoreVerify(Store, Handle, OldPassword, OldLength * sizeof(CHAR16))) {
    return EFI_ACCESS_DENIED;
  }
  return HoldNew(Store, (UINTN)Slot, NewPassword);
}

BOOLEAN PasswordStoreClear(PASSWORD_STORE *Store, UINTN Handle) {
  const INTN Slot = SlotOfHandle(Handle);
  if (Slot < 0 || !Store->Writable || !PasswordStoreIsSet(Store, (UINTN)Slot)) {
    return FALSE;
  }
  PASSWORD_SLOT &Entry = Store->Slots[Slot];
  Entry.Pending = TRUE;
  Entry.HasNext = FALSE;
  Wipe(Entry.Next, sizeof(Entry.Next));
  return TRUE;
}

BOOLEAN PasswordStoreVerify(const PASSWORD_STORE *Store, UINTN Handle, const CHAR16 *Password, UINTN LengthInBytes) {
  const INTN Slot = SlotOfHandle(Handle);
  if (Slot < 0 || Password == NULL || LengthInBytes % sizeof(CHAR16) != 0 ||
      LengthInBytes > PASSWORD_MAX_CHARS * sizeof(CHAR16)) {
    return FALSE;
  }
  CHAR8 Text[PASSWORD_TEXT_CAPACITY];
  BOOLEAN Match = FALSE;
  if (Effective(Store, (UINTN)Slot, Text)) {
    Match = Text[0] != 0 && Store->Hasher.Verify(Store->Hasher.Context, Text, Password, LengthInBytes);
  }
  Wipe(Text, sizeof(Text));
  return Match;
}

EFI_STATUS PasswordStoreLookup(const PASSWORD_STORE *Store, const CHAR16 *Name, UINTN *RecordSize, VOID *Record,
                               UINTN *Count) {
  if (Name == NULL || RecordSize == NULL || Count == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  if (*RecordSize < PASSWORD_RECORD_SIZE || Record == NULL) {
    *RecordSize = PASSWORD_RECORD_SIZE;
    return EFI_BUFFER_TOO_SMALL;
  }
  *Count = 0;
  UINT8 *Bytes = (UINT8 *)Record;
  Wipe(Bytes, PASSWORD_RECORD_SIZE);
  const INTN Slot = PasswordSlotOfName(Name);
  if (Slot < 0 || !PasswordStoreIsSet(Store, (UINTN)Slot)) {
    return EFI_NOT_FOUND;
  }
  const UINT64 Handle = PASSWORD_HANDLE_BASE + (UINT64)Slot + 1;
  for (UINTN Index = 0; Index < sizeof(Handle); Index++) {
    Bytes[Index] = (UINT8)(Handle >> (8 * Index));
  }
  const CHAR16 *Known = PasswordNames[Slot];
  for (UINTN Index = 0; Known[Index] != 0; Index++) {
    Bytes[8 + 2 * Index] = (UINT8)Known[Index];
    Bytes[8 + 2 * Index + 1] = (UINT8)(Known[Index] >> 8);
  }
  *Count = 1;
  return EFI_SUCCESS;
}

EFI_STATUS PasswordStoreCheckWritable(const PASSWORD_STORE *Store) {
  return Store->Writable ? EFI_SUCCESS : EFI_WRITE_PROTECTED;
}

EFI_STATUS PasswordStoreComplete(PASSWORD_STORE *Store, BOOLEAN Keep) {
  EFI_STATUS Result = EFI_SUCCESS;
  for (UINTN Slot = 0; Slot < PASSWORD_SLOT_COUNT; Slot++) {
    PASSWORD_SLOT &Entry = Store->Slots[Slot];
    if (Keep && Entry.Pending && Store->Writable) {
      const EFI_STATUS Status = WriteSlot(Store, Slot);
      if (Status != EFI_SUCCESS) {
        Result = Status;
      }
    }
    Wipe(&Entry, sizeof(Entry));
  }
  PasswordStoreWritePresenceFlags(Store);
  LeaveManufacturingMode(Store);
  return Result;
}

VOID PasswordStoreWritePresenceFlags(const PASSWORD_STORE *Store) {
  UINT8 Flags[MiscFlagsRoom];
  UINTN Size = sizeof(Flags);
  UINT32 Attributes = 0;
  if (Store->Variables.GetVariable(MiscFlagsName, (EFI_GUID *)&gSetupVariableGuid, &Attributes, &Size, Flags) !=
          EFI_SUCCESS ||
      Size < 3) {
    return;
  }
  Flags[1] = IsStored(Store, PASSWORD_SLOT_ADMIN) ? 1 : 0;
  Flags[2] = IsStored(Store, PASSWORD_SLOT_POWER_ON) ? 1 : 0;
  Store->Variables.SetVariable(MiscFlagsName, (EFI_GUID *)&gSetupVariableGuid, Attributes, Size, Flags);
}
