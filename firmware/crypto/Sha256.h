// SHA-256 (FIPS 180-4, section 6.2): the message digest under the
// companion's password hash. Streaming: Init, any number of Update calls,
// Final. Freestanding, no allocation.
#pragma once

#include "platform/UefiBaseType.h"

#define SHA256_DIGEST_SIZE 32
#define SHA256_BLOCK_SIZE 64

struct SHA256_CONTEXT {
  UINT32 State[8];
  UINT64 Length;                   // bytes hashed so far
  UINT8 Block[SHA256_BLOCK_SIZE];  // the part of a block not yet compressed
  UINTN Filled;
};

VOID Sha256Init(SHA256_CONTEXT *Context);
VOID Sha256Update(SHA256_CONTEXT *Context, const VOID *Data, UINTN Size);
// Writes the digest and wipes the context.
VOID Sha256Final(SHA256_CONTEXT *Context, UINT8 Digest[SHA256_DIGEST_SIZE]);
// The digest of Size bytes in one call.
VOID Sha256(const VOID *Data, UINTN Size, UINT8 Digest[SHA256_DIGEST_SIZE]);

// Writes zeros over Size bytes in a way the compiler keeps.
VOID SecureZero(VOID *Buffer, UINTN Size);
