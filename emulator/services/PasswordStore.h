// The state and rules of the notebook's password service
// (PasswordServiceProtocol): the administrator password "AdminPW" and the
// power-on password "PowerOnPW", each kept only as a hash text in the
// non-volatile variable of its name under the service's own GUID.
//
// The rules, which the emulated notebook and the OVMF companion share:
//   - a new or changed password must meet the policy of the stored
//     KQ_SecurityOptions (PasswordPolicy.h), else EFI_SECURITY_VIOLATION;
//     a wrong old password gives EFI_ACCESS_DENIED; a read-only store
//     EFI_WRITE_PROTECTED; creating one that exists EFI_ALREADY_STARTED;
//   - creating, changing and clearing stay pending until Complete(TRUE)
//     stores them (FALSE drops them); meanwhile every member sees the
//     pending state;
//   - Complete brings SetupMiscMemFlags[1] (an administrator password is
//     stored) and [2] (a power-on password is stored) up to date, and when
//     an administrator password is stored while the security state's low
//     byte is 1 (manufacturing mode) turns that byte to 0, kept for later
//     boots in the variable "SecurityState" under the service's GUID.
// How a password is hashed and checked is the caller's PASSWORD_HASHER:
// the emulated notebook uses Argon2id (libsodium), the companion
// PBKDF2-HMAC-SHA256. The typed text is read where the caller holds it and
// never copied into the store; hash texts held pending are wiped when
// dropped.
//
// Freestanding: no allocation, variables through the caller's functions.
#pragma once

#include "platform/UefiSpec.h"

#define PASSWORD_SLOT_COUNT 2
#define PASSWORD_SLOT_ADMIN 0
#define PASSWORD_SLOT_POWER_ON 1
#define PASSWORD_TEXT_CAPACITY 128  // a hash text with its terminator
#define PASSWORD_RECORD_SIZE 188
#define PASSWORD_HANDLE_BASE 0x5057000000000000ull  // "PW": handle = base + slot + 1

// The GUID of the service's own variables (the hash texts, SecurityState).
inline constexpr EFI_GUID gPasswordStoreVariableGuid = {
    0x3C5B1E4D, 0x7A2F, 0x4E61, {0x9B, 0x0C, 0x58, 0xD4, 0x21, 0xA6, 0x3F, 0x90}};

struct PASSWORD_HASHER {
  // Writes the hash text (NUL-terminated, at most Capacity bytes with the
  // terminator) of the Length characters of Password.
  EFI_STATUS (*Hash)(const VOID *Context, const CHAR16 *Password, UINTN Length, CHAR8 *Text, UINTN Capacity);
  // TRUE when the LengthInBytes bytes of Password match the hash text.
  BOOLEAN (*Verify)(const VOID *Context, const CHAR8 *Text, const CHAR16 *Password, UINTN LengthInBytes);
  const VOID *Context;
};

struct PASSWORD_STORE_VARIABLES {
  EFI_GET_VARIABLE GetVariable;
  EFI_SET_VARIABLE SetVariable;
};

struct PASSWORD_SLOT {
  BOOLEAN Pending;
  BOOLEAN HasNext;                    // pending: a new hash (TRUE) or a clear (FALSE)
  CHAR8 Next[PASSWORD_TEXT_CAPACITY];
};

struct PASSWORD_STORE {
  PASSWORD_STORE_VARIABLES Variables;
  PASSWORD_HASHER Hasher;
  EFI_GUID StoreGuid;
  BOOLEAN Writable;
  UINT64 *SecurityState;  // the platform's security state word; may be null
  PASSWORD_SLOT Slots[PASSWORD_SLOT_COUNT];
};

// Starts a store with nothing pending.
VOID PasswordStoreInit(PASSWORD_STORE *Store, const PASSWORD_STORE_VARIABLES *Variables,
                       const PASSWORD_HASHER *Hasher, const EFI_GUID *StoreGuid, BOOLEAN Writable,
                       UINT64 *SecurityState);
// Takes the security state byte that an earlier boot's service left.
VOID PasswordStoreLoadSecurityState(PASSWORD_STORE *Store);

// The slot of "AdminPW" or "PowerOnPW" (read no further than 33
// characters); -1 for any other name or a null one.
INTN PasswordSlotOfName(const CHAR16 *Name);
// Whether the slot holds a password as the members see it (pending state
// first), and whether anything is pending.
BOOLEAN PasswordStoreIsSet(const PASSWORD_STORE *Store, UINTN Slot);
BOOLEAN PasswordStoreIsPending(const PASSWORD_STORE *Store);

// The members' work (PasswordServiceProtocol slots 1, 2, 3, 4, 8, 14, 15).
EFI_STATUS PasswordStoreSet(PASSWORD_STORE *Store, const CHAR16 *Name, const CHAR16 *NewPassword, UINT64 *Handle);
EFI_STATUS PasswordStoreChange(PASSWORD_STORE *Store, UINTN Handle, const CHAR16 *OldPassword,
                               const CHAR16 *NewPassword);
BOOLEAN PasswordStoreClear(PASSWORD_STORE *Store, UINTN Handle);
BOOLEAN PasswordStoreVerify(const PASSWORD_STORE *Store, UINTN Handle, const CHAR16 *Password, UINTN LengthInBytes);
// Size at least 188 (else EFI_BUFFER_TOO_SMALL, *Size 188); a set password:
// EFI_SUCCESS, Count 1, the record's first 8 bytes its handle and its name
// after them; none: EFI_NOT_FOUND, Count 0, the record zero.
EFI_STATUS PasswordStoreLookup(const PASSWORD_STORE *Store, const CHAR16 *Name, UINTN *RecordSize, VOID *Record,
                               UINTN *Count);
EFI_STATUS PasswordStoreCheckWritable(const PASSWORD_STORE *Store);
EFI_STATUS PasswordStoreComplete(PASSWORD_STORE *Store, BOOLEAN Keep);
// Writes the presence bytes of SetupMiscMemFlags (when it exists).
VOID PasswordStoreWritePresenceFlags(const PASSWORD_STORE *Store);
