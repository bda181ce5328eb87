// SHA-256 written from FIPS 180-4: the constants of section 4.2.2, the
// initial value of 5.3.3, the padding of 5.1.1 and the computation of
// 6.2.2.
#include "firmware/crypto/Sha256.h"

namespace {

const UINT32 RoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

const UINT32 InitialValue[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// Count must be 1 to 31: with 0 the left shift would be by 32, which is undefined for a 32-bit
// value.
inline UINT32 RotateRight(UINT32 Value, unsigned Count) { return (Value >> Count) | (Value << (32 - Count)); }

// Reads byte by byte, so neither the alignment of At nor the processor's byte order matters.
UINT32 ReadBigEndian32(const UINT8 *At) {
  return ((UINT32)At[0] << 24) | ((UINT32)At[1] << 16) | ((UINT32)At[2] << 8) | At[3];
}

void Compress(UINT32 State[8], const UINT8 Block[SHA256_BLOCK_SIZE]) {
  UINT32 W[64];
  for (unsigned T = 0; T < 16; T++) {
    W[T] = ReadBigEndian32(Block + 4 * T);
  }
  // The block's 16 words are stretched to 64, each new one made from four earlier ones. The sums
  // are meant to wrap modulo 2^32, which UINT32 does.
  for (unsigned T = 16; T < 64; T++) {
    const UINT32 S0 = RotateRight(W[T - 15], 7) ^ RotateRight(W[T - 15], 18) ^ (W[T - 15] >> 3);
    const UINT32 S1 = RotateRight(W[T - 2], 17) ^ RotateRight(W[T - 2], 19) ^ (W[T - 2] >> 10);
    W[T] = W[T - 16] + S0 + W[T - 7] + S1;
  }
  UINT32 A = State[0], B = State[1], C = State[2], D = State[3];
  UINT32 E = State[4], F = State[5], G = State[6], H = State[7];
  for (unsigned T = 0; T < 64; T++) {
    const UINT32 Sigma1 = RotateRight(E, 6) ^ RotateRight(E, 11) ^ RotateRight(E, 25);
    const UINT32 Choose = (E & F) ^ (~E & G);
    const UINT32 T1 = H + Sigma1 + Choose + RoundConstants[T] + W[T];
    const UINT32 Sigma0 = RotateRight(A, 2) ^ RotateRight(A, 13) ^ RotateRight(A, 22);
    const UINT32 Majority = (A & B) ^ (A & C) ^ (B & C);
    const UINT32 T2 = Sigma0 + Majority;
    // The order matters: each variable is overwritten only after its old value has moved on, so E
    // must take D before D takes C.
    H = G;
    G = F;
    F = E;
    E = D + T1;
    D = C;
    C = B;
    B = A;
    A = T1 + T2;
  }
  // The result is added to the old state and does not replace it, which chains each block to those
  // before it.
  State[0] += A;
  State[1] += B;
  State[2] += C;
  State[3] += D;
  State[4] += E;
  State[5] += F;
  State[6] += G;
  State[7] += H;
  SecureZero(W, sizeof(W));
}

}  // namespace

VOID SecureZero(VOID *Buffer, UINTN Size) {
  // Writes through a volatile pointer must be kept, even when the buffer is not read again.
  volatile UINT8 *At = (volatile UINT8 *)Buffer;
  for (UINTN Index = 0; Index < Size; Index++) {
    At[Index] = 0;
  }
}

VOID Sha256Init(SHA256_CONTEXT *Context) {
  for (unsigned Index = 0; Index < 8; Index++) {
    Context->State[Index] = InitialValue[Index];
  }
  Context->Length = 0;
  Context->Filled = 0;
}

VOID Sha256Update(SHA256_CONTEXT *Context, const VOID *Data, UINTN Size) {
  const UINT8 *Bytes = (const UINT8 *)Data;
  Context->Length += Size;
  for (UINTN Index = 0; Index < Size; Index++) {
    Context->Block[Context->Filled++] = Bytes[Index];
    // A full block is compressed at once, so between calls Filled is 0 to 63 and the next byte has
    // room.
    if (Context->Filled == SHA256_BLOCK_SIZE) {
      Compress(Context->State, Context->Block);
      Context->Filled = 0;
    }
  }
}

VOID Sha256Final(SHA256_CONTEXT *Context, UINT8 Digest[SHA256_DIGEST_SIZE]) {
  // Taken before the padding, because Sha256Update counts the padding bytes in Length as well.
  const UINT64 Bits = Context->Length * 8;
  const UINT8 One = 0x80;
  const UINT8 Zero = 0;
  Sha256Update(Context, &One, 1);
  // Zeros run until 8 bytes of the block are left. After 3 message bytes and the 0x80, 52 zeros
  // reach 56. After 60 bytes Filled is 61, so 3 zeros complete that block and 56 more go into
  // another.
  while (Context->Filled != SHA256_BLOCK_SIZE - 8) {
    Sha256Update(Context, &Zero, 1);
  }
  UINT8 LengthBytes[8];
  for (unsigned Index = 0; Index < 8; Index++) {
    LengthBytes[Index] = (UINT8)(Bits >> (56 - 8 * Index));
  }
  // These 8 bytes fill the block and set off the last compression, so State holds the digest only
  // after this call.
  Sha256Update(Context, LengthBytes, sizeof(LengthBytes));
  for (unsigned Index = 0; Index < 8; Index++) {
    for (unsigned Byte = 0; Byte < 4; Byte++) {
      Digest[4 * Index + Byte] = (UINT8)(Context->State[Index] >> (24 - 8 * Byte));
    }
  }
  // The wiped context cannot take more data until Sha256Init runs or a saved state is copied in,
  // as HmacSha256Two does with Key->Outer.
  SecureZero(Context, sizeof(*Context));
}

VOID Sha256(const VOID *Data, UINTN Size, UINT8 Digest[SHA256_DIGEST_SIZE]) {
  SHA256_CONTEXT Context;
  Sha256Init(&Context);
  Sha256Update(&Context, Data, Size);
  Sha256Final(&Context, Digest);
}
