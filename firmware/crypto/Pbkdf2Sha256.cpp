// PBKDF2 (RFC 8018, 5.2): block i of the key is U_1 ^ U_2 ^ ... ^ U_c,
// with U_1 = PRF(P, S || INT(i)) and U_j = PRF(P, U_{j-1}).
#include "firmware/crypto/Pbkdf2Sha256.h"

#include "firmware/crypto/HmacSha256.h"

namespace {

void DeriveBlock(const HMAC_SHA256_KEY *Key, const VOID *Salt, UINTN SaltSize, UINT32 Iterations, UINT32 BlockIndex,
                 UINT8 Block[SHA256_DIGEST_SIZE]) {
  // The block number goes in as four bytes, highest first: block 1 is 00 00 00 01.
  const UINT8 Index[4] = {(UINT8)(BlockIndex >> 24), (UINT8)(BlockIndex >> 16), (UINT8)(BlockIndex >> 8),
                          (UINT8)BlockIndex};
  UINT8 U[SHA256_DIGEST_SIZE];
  HmacSha256Two(Key, Salt, SaltSize, Index, sizeof(Index), U);
  for (UINTN Byte = 0; Byte < SHA256_DIGEST_SIZE; Byte++) {
    Block[Byte] = U[Byte];
  }
  // U_1 is already in Block, so the loop adds the other Iterations - 1 values; with one iteration
  // it does not run.
  for (UINT32 Round = 1; Round < Iterations; Round++) {
    // U is both the input and the output, each round feeding the next.
    HmacSha256Two(Key, U, sizeof(U), NULL, 0, U);
    for (UINTN Byte = 0; Byte < SHA256_DIGEST_SIZE; Byte++) {
      Block[Byte] ^= U[Byte];
    }
  }
  SecureZero(U, sizeof(U));
}

}  // namespace

EFI_STATUS Pbkdf2HmacSha256(const VOID *Password, UINTN PasswordSize, const VOID *Salt, UINTN SaltSize,
                            UINT32 Iterations, UINT8 *Out, UINTN OutSize) {
  if (Iterations == 0 || Out == NULL || (Password == NULL && PasswordSize != 0) || (Salt == NULL && SaltSize != 0)) {
    return EFI_INVALID_PARAMETER;
  }
  HMAC_SHA256_KEY Key;
  HmacSha256SetKey(&Key, Password, PasswordSize);
  UINT8 Block[SHA256_DIGEST_SIZE];
  // Block numbers start at 1. For 40 bytes, block 1 gives 32 and block 2 the first 8 of its 32; an
  // OutSize of 0 writes nothing and still succeeds.
  for (UINT32 BlockIndex = 1; OutSize > 0; BlockIndex++) {
    DeriveBlock(&Key, Salt, SaltSize, Iterations, BlockIndex, Block);
    const UINTN Take = OutSize < SHA256_DIGEST_SIZE ? OutSize : SHA256_DIGEST_SIZE;
    for (UINTN Byte = 0; Byte < Take; Byte++) {
      Out[Byte] = Block[Byte];
    }
    Out += Take;
    OutSize -= Take;
  }
  SecureZero(Block, sizeof(Block));
  SecureZero(&Key, sizeof(Key));
  return EFI_SUCCESS;
}
