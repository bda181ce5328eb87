// HMAC as RFC 2104 defines it: H((K ^ opad) || H((K ^ ipad) || text)),
// with a key longer than a block replaced by its digest.
#include "firmware/crypto/HmacSha256.h"

VOID HmacSha256SetKey(HMAC_SHA256_KEY *Key, const VOID *KeyBytes, UINTN KeySize) {
  // The zeros fill a short key up to the block: a 20-byte key leaves bytes 20 to 63 zero, and a
  // digest put in place of a long key leaves bytes 32 to 63 zero.
  UINT8 Block[SHA256_BLOCK_SIZE] = {};
  if (KeySize > SHA256_BLOCK_SIZE) {
    Sha256(KeyBytes, KeySize, Block);
  } else {
    for (UINTN Index = 0; Index < KeySize; Index++) {
      Block[Index] = ((const UINT8 *)KeyBytes)[Index];
    }
  }
  UINT8 Pad[SHA256_BLOCK_SIZE];
  for (UINTN Index = 0; Index < SHA256_BLOCK_SIZE; Index++) {
    Pad[Index] = Block[Index] ^ 0x36;
  }
  // The pad is exactly one block, so Sha256Update compresses it at once and the saved state has
  // nothing pending in its buffer.
  Sha256Init(&Key->Inner);
  Sha256Update(&Key->Inner, Pad, sizeof(Pad));
  for (UINTN Index = 0; Index < SHA256_BLOCK_SIZE; Index++) {
    Pad[Index] = Block[Index] ^ 0x5C;
  }
  Sha256Init(&Key->Outer);
  Sha256Update(&Key->Outer, Pad, sizeof(Pad));
  SecureZero(Pad, sizeof(Pad));
  SecureZero(Block, sizeof(Block));
}

VOID HmacSha256Two(const HMAC_SHA256_KEY *Key, const VOID *Data1, UINTN Size1, const VOID *Data2, UINTN Size2,
                   UINT8 Mac[SHA256_DIGEST_SIZE]) {
  // Works on a copy, so Key stays unchanged and can serve any number of MACs.
  SHA256_CONTEXT Context = Key->Inner;
  Sha256Update(&Context, Data1, Size1);
  Sha256Update(&Context, Data2, Size2);
  UINT8 InnerDigest[SHA256_DIGEST_SIZE];
  Sha256Final(&Context, InnerDigest);
  Context = Key->Outer;
  Sha256Update(&Context, InnerDigest, sizeof(InnerDigest));
  // Mac is written only after both data parts have been read, so it may be the same buffer as
  // Data1; DeriveBlock relies on this.
  Sha256Final(&Context, Mac);
  SecureZero(InnerDigest, sizeof(InnerDigest));
}

VOID HmacSha256(const VOID *KeyBytes, UINTN KeySize, const VOID *Data, UINTN Size, UINT8 Mac[SHA256_DIGEST_SIZE]) {
  HMAC_SHA256_KEY Key;
  HmacSha256SetKey(&Key, KeyBytes, KeySize);
  HmacSha256Two(&Key, Data, Size, NULL, 0, Mac);
  SecureZero(&Key, sizeof(Key));
}
