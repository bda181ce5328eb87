// PBKDF2 with HMAC-SHA256 as its pseudorandom function (RFC 8018, section
// 5.2; test vectors in RFC 7914, section 11).
#pragma once

#include "platform/UefiBaseType.h"

// Derives OutSize bytes from the password and salt with Iterations rounds.
// EFI_INVALID_PARAMETER for zero iterations, a null output or a null
// password or salt of non-zero size.
EFI_STATUS Pbkdf2HmacSha256(const VOID *Password, UINTN PasswordSize, const VOID *Salt, UINTN SaltSize,
                            UINT32 Iterations, UINT8 *Out, UINTN OutSize);
