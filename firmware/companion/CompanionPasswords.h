// The companion's PasswordServiceProtocol: the notebook's password service
// (emulator/services/PasswordStore, the same rules and answers as the
// emulated notebook's) over the firmware's variables, with the passwords
// kept as PBKDF2-HMAC-SHA256 texts (firmware/crypto/PasswordHash.h) salted
// from CompanionRandom. Without a source of random bytes a password is
// refused (EFI_NOT_READY) rather than stored with a guessable salt.
#pragma once

#include "platform/UefiSpec.h"
#include "platform/VendorProtocols.h"

// Binds the store to the firmware's variables and the security state word
// (which the store may lower when an administrator password is stored in
// manufacturing mode), takes the state an earlier boot left and writes the
// presence bytes of SetupMiscMemFlags.
VOID CompanionPasswordsInit(EFI_SYSTEM_TABLE *SystemTable, UINT64 *SecurityState);
PASSWORD_SERVICE_PROTOCOL *CompanionPasswordService();
