/*
 * Serves the password protocol by handing its implemented calls to one module-wide store. The
 * store gets the firmware's variable services and two callbacks for password texts: one makes a
 * salted hash, the other checks a password against a stored text. CompanionPasswordsInit must run
 * before the service is used, because it sets up the store and the boot services pointer that
 * salting needs.
 */
#include "firmware/companion/CompanionPasswords.h"

#include "emulator/services/PasswordStore.h"
#include "firmware/apps/Console.h"
#include "firmware/companion/CompanionRandom.h"
#include "firmware/crypto/PasswordHash.h"
#include "firmware/crypto/Sha256.h"

namespace {

PASSWORD_STORE Store MODULE_STATE;
EFI_BOOT_SERVICES *BootServices MODULE_STATE;

EFI_STATUS HashText(const VOID *Context, const CHAR16 *Password, UINTN Length, CHAR8 *Text, UINTN Capacity) {
  UINT8 Salt[PASSWORD_HASH_SALT_SIZE];
  EFI_STATUS Status = CompanionRandomBytes(BootServices, Salt, sizeof(Salt));
  if (Status != EFI_SUCCESS) {
    ConsolePrint(u"COMPANION PASSWORD NO-RANDOM-SOURCE");
    ConsoleNewLine();
    return EFI_NOT_READY;
  }
  // Length counts characters while the hash takes bytes, so 8 characters become 16 bytes.
  // VerifyText is given a byte count already; both must cover the same bytes for a password to
  // match.
  Status = MakePasswordHash(Password, Length * sizeof(CHAR16), Salt, PASSWORD_HASH_ITERATIONS, Text, Capacity);
  SecureZero(Salt, sizeof(Salt));
  return Status;
}

BOOLEAN VerifyText(const VOID *Context, const CHAR8 *Text, const CHAR16 *Password, UINTN LengthInBytes) {
  return VerifyPasswordHash(Text, PASSWORD_TEXT_CAPACITY, Password, LengthInBytes);
}

EFI_STATUS EFIAPI SetPassword(const CHAR16 *Name, const CHAR16 *NewPassword, UINT64 *Handle) {
  return PasswordStoreSet(&Store, Name, NewPassword, Handle);
}

EFI_STATUS EFIAPI ChangePassword(UINTN Handle, UINTN One, const CHAR16 *OldPassword, const CHAR16 *NewPassword) {
  return PasswordStoreChange(&Store, Handle, OldPassword, NewPassword);
}

BOOLEAN EFIAPI ClearPassword(UINTN Handle) { return PasswordStoreClear(&Store, Handle); }

// One and Zero belong to the signature and are not read.
BOOLEAN EFIAPI VerifyPassword(UINTN Handle, UINTN One, UINTN Zero, const CHAR16 *Password, UINTN LengthInBytes) {
  return PasswordStoreVerify(&Store, Handle, Password, LengthInBytes);
}

EFI_STATUS EFIAPI LookupPassword(const CHAR16 *Name, UINT32 *Value, UINTN *RecordSize, VOID *Record, UINTN *Count) {
  return PasswordStoreLookup(&Store, Name, RecordSize, Record, Count);
}

EFI_STATUS EFIAPI CheckWritable() { return PasswordStoreCheckWritable(&Store); }

EFI_STATUS EFIAPI CompletePasswordChanges(BOOLEAN Keep) {
  const EFI_STATUS Status = PasswordStoreComplete(&Store, Keep);
  // The word follows Keep and not the result, so a failed completion also reads COMPLETED; the hex
  // status after it tells the difference.
  ConsolePrint(Keep ? u"COMPANION PASSWORDS COMPLETED " : u"COMPANION PASSWORDS DROPPED ");
  ConsolePrintHex(Status);
  ConsoleNewLine();
  return Status;
}

// Filled by position, so the order must match the protocol's members. Eight of the fifteen slots
// are NULL and have nothing to call.
PASSWORD_SERVICE_PROTOCOL Service MODULE_STATE = {
    SetPassword, ChangePassword, ClearPassword, VerifyPassword, NULL, NULL, NULL, LookupPassword, NULL,
    NULL,        NULL,           NULL,          NULL,           CheckWritable, CompletePasswordChanges};

}  // namespace

VOID CompanionPasswordsInit(EFI_SYSTEM_TABLE *SystemTable, UINT64 *SecurityState) {
  // HashText reads this pointer for its salt, so it is set before the store receives the hasher.
  BootServices = SystemTable->BootServices;
  const PASSWORD_STORE_VARIABLES Variables = {SystemTable->RuntimeServices->GetVariable,
                                              SystemTable->RuntimeServices->SetVariable};
  const PASSWORD_HASHER Hasher = {HashText, VerifyText, NULL};
  PasswordStoreInit(&Store, &Variables, &Hasher, &gPasswordStoreVariableGuid, TRUE, SecurityState);
  PasswordStoreLoadSecurityState(&Store);
  PasswordStoreWritePresenceFlags(&Store);
}

PASSWORD_SERVICE_PROTOCOL *CompanionPasswordService() { return &Service; }
