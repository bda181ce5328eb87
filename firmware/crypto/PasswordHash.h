// The companion's stored form of a password: PBKDF2-HMAC-SHA256 (RFC 8018)
// over the password's UCS-2 bytes with a 16-byte random salt, written as a
// self-describing ASCII text
//
//   pbkdf2-sha256$<iterations>$<salt, 32 hex digits>$<key, 64 hex digits>
//
// (118 characters at 100,000 iterations), which fits the password
// variable of the emulated notebook's service (at most 127 characters and
// a terminator). The iterations are stored with the hash, so a later
// release can raise them without losing the passwords stored before.
#pragma once

#include "platform/UefiBaseType.h"

#define PASSWORD_HASH_SALT_SIZE 16
#define PASSWORD_HASH_KEY_SIZE 32
// OWASP asks for more for server-side hashes; this is what a boot under
// emulation (QEMU without acceleration) can afford for each check, and
// with the per-password salt and the firmware's own lock-out of
// repeated attempts it keeps an offline guess costly.
#define PASSWORD_HASH_ITERATIONS 100000u
// Stored texts asking for more rounds than this are refused, so that a
// damaged variable cannot stall the machine.
#define PASSWORD_HASH_MAX_ITERATIONS 10000000u
#define PASSWORD_HASH_TEXT_CAPACITY 128  // characters with the terminator

// Writes the stored text of the Size bytes of Password into Text.
// EFI_BUFFER_TOO_SMALL when Capacity cannot hold it, EFI_INVALID_PARAMETER
// for null arguments or iterations outside 1..PASSWORD_HASH_MAX_ITERATIONS.
EFI_STATUS MakePasswordHash(const VOID *Password, UINTN Size, const UINT8 Salt[PASSWORD_HASH_SALT_SIZE],
                            UINT32 Iterations, CHAR8 *Text, UINTN Capacity);

// TRUE when the Size bytes of Password give the key of the stored Text
// (read no further than TextCapacity characters). The keys are compared
// in constant time; a text that does not parse gives FALSE.
BOOLEAN VerifyPasswordHash(const CHAR8 *Text, UINTN TextCapacity, const VOID *Password, UINTN Size);

// TRUE when the Size bytes of A and B are equal, in a time that does not
// depend on where they differ.
BOOLEAN ConstantTimeEqual(const UINT8 *A, const UINT8 *B, UINTN Size);
