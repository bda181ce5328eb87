// HMAC-SHA256 (RFC 2104 over SHA-256; test vectors in RFC 4231). The keyed
// context keeps the inner and outer hash states after the key's pad, so
// that PBKDF2 hashes the key's two blocks once and not at every round.
#pragma once

#include "firmware/crypto/Sha256.h"

struct HMAC_SHA256_KEY {
  SHA256_CONTEXT Inner;  // after Key XOR ipad
  SHA256_CONTEXT Outer;  // after Key XOR opad
};

VOID HmacSha256SetKey(HMAC_SHA256_KEY *Key, const VOID *KeyBytes, UINTN KeySize);
// The MAC of the two parts Data1 || Data2 (either may be empty).
VOID HmacSha256Two(const HMAC_SHA256_KEY *Key, const VOID *Data1, UINTN Size1, const VOID *Data2, UINTN Size2,
                   UINT8 Mac[SHA256_DIGEST_SIZE]);
VOID HmacSha256(const VOID *KeyBytes, UINTN KeySize, const VOID *Data, UINTN Size, UINT8 Mac[SHA256_DIGEST_SIZE]);
