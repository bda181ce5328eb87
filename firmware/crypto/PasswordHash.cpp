/*
 * Turns a password into a salted text and later checks a password against such a text.
 * MakePasswordHash derives the key and writes the fields through a TEXT_WRITER, whose overflow
 * flag is looked at once, after the last field. VerifyPasswordHash goes the other way: ParseHash
 * moves a TEXT_READER over the text, and the salt and iteration count found there drive a second
 * derivation, whose key is compared with the stored one. Both directions share the prefix and the
 * lower-case hex digits, so a change to the writing side must be matched in the parser.
 */
#include "firmware/crypto/PasswordHash.h"

#include "firmware/crypto/Pbkdf2Sha256.h"
#include "firmware/crypto/Sha256.h"

namespace {

const CHAR8 Prefix[] = "pbkdf2-sha256$";
constexpr UINTN PrefixLength = sizeof(Prefix) - 1;
const CHAR8 HexDigits[] = "0123456789abcdef";
// The longest text: the most rounds allowed (8 digits), both fields, the
// separators and the terminator.
static_assert(PrefixLength + 8 + 1 + 2 * PASSWORD_HASH_SALT_SIZE + 1 + 2 * PASSWORD_HASH_KEY_SIZE + 1 <=
              PASSWORD_HASH_TEXT_CAPACITY);

struct TEXT_WRITER {
  CHAR8 *Text;
  UINTN Capacity;
  UINTN Used;
  BOOLEAN Overflow;
};

// The last place is kept for the terminator: with a Capacity of 128 the 128th character is dropped
// and Overflow set. The flag stays set, so callers can go on writing and test it at the end.
void Put(TEXT_WRITER *Writer, CHAR8 Character) {
  if (Writer->Used + 1 >= Writer->Capacity) {
    Writer->Overflow = TRUE;
    return;
  }
  Writer->Text[Writer->Used++] = Character;
}

void PutDecimal(TEXT_WRITER *Writer, UINT32 Value) {
  // Ten places hold the largest UINT32, 4294967295. The digits come out lowest first and are
  // written in reverse.
  CHAR8 Digits[10];
  UINTN Count = 0;
  do {
    Digits[Count++] = (CHAR8)('0' + Value % 10);
    Value /= 10;
  } while (Value != 0);
  while (Count > 0) {
    Put(Writer, Digits[--Count]);
  }
}

void PutHex(TEXT_WRITER *Writer, const UINT8 *Bytes, UINTN Size) {
  for (UINTN Index = 0; Index < Size; Index++) {
    Put(Writer, HexDigits[Bytes[Index] >> 4]);
    Put(Writer, HexDigits[Bytes[Index] & 0xF]);
  }
}

// Upper-case digits give -1, and so does the 0 that Peek returns past the end, which is how
// TakeHex notices a text that is too short.
INTN HexValue(CHAR8 Character) {
  if (Character >= '0' && Character <= '9') {
    return Character - '0';
  }
  if (Character >= 'a' && Character <= 'f') {
    return Character - 'a' + 10;
  }
  return -1;
}

struct TEXT_READER {
  const CHAR8 *Text;
  UINTN Capacity;
  UINTN At;
};

CHAR8 Peek(const TEXT_READER *Reader) { return Reader->At < Reader->Capacity ? Reader->Text[Reader->At] : 0; }

BOOLEAN TakeDecimal(TEXT_READER *Reader, UINT32 *Value) {
  UINT64 Total = 0;
  UINTN Digits = 0;
  // At most nine digits are taken, so Total stays within 999,999,999 and fits the UINT32. A tenth
  // digit is left unread and fails the '$' test in ParseHash.
  while (Peek(Reader) >= '0' && Peek(Reader) <= '9' && Digits < 9) {
    Total = Total * 10 + (UINT64)(Peek(Reader) - '0');
    Reader->At++;
    Digits++;
  }
  *Value = (UINT32)Total;
  return Digits > 0;
}

BOOLEAN TakeHex(TEXT_READER *Reader, UINT8 *Bytes, UINTN Size) {
  for (UINTN Index = 0; Index < Size; Index++) {
    const INTN High = HexValue(Peek(Reader));
    Reader->At++;
    const INTN Low = HexValue(Peek(Reader));
    Reader->At++;
    if (High < 0 || Low < 0) {
      return FALSE;
    }
    Bytes[Index] = (UINT8)(High * 16 + Low);
  }
  return TRUE;
}

BOOLEAN TakeCharacter(TEXT_READER *Reader, CHAR8 Character) {
  if (Peek(Reader) != Character) {
    return FALSE;
  }
  Reader->At++;
  return TRUE;
}

struct PARSED_HASH {
  UINT32 Iterations;
  UINT8 Salt[PASSWORD_HASH_SALT_SIZE];
  UINT8 Key[PASSWORD_HASH_KEY_SIZE];
};

BOOLEAN ParseHash(const CHAR8 *Text, UINTN Capacity, PARSED_HASH *Out) {
  TEXT_READER Reader = {Text, Capacity, 0};
  for (UINTN Index = 0; Index < PrefixLength; Index++) {
    if (!TakeCharacter(&Reader, Prefix[Index])) {
      return FALSE;
    }
  }
  // The chain stops at the first field that fails and leaves Out partly filled. The closing Peek
  // refuses characters after the key.
  return TakeDecimal(&Reader, &Out->Iterations) && Out->Iterations >= 1 &&
         Out->Iterations <= PASSWORD_HASH_MAX_ITERATIONS && TakeCharacter(&Reader, '$') &&
         TakeHex(&Reader, Out->Salt, sizeof(Out->Salt)) && TakeCharacter(&Reader, '$') &&
         TakeHex(&Reader, Out->Key, sizeof(Out->Key)) && Peek(&Reader) == 0;
}

}  // namespace

BOOLEAN ConstantTimeEqual(const UINT8 *A, const UINT8 *B, UINTN Size) {
  // Differences are gathered with OR over the whole length, with no return at the first one;
  // volatile keeps the compiler from cutting the loop short.
  volatile UINT8 Difference = 0;
  for (UINTN Index = 0; Index < Size; Index++) {
    Difference = (UINT8)(Difference | (A[Index] ^ B[Index]));
  }
  return Difference == 0 ? TRUE : FALSE;
}

EFI_STATUS MakePasswordHash(const VOID *Password, UINTN Size, const UINT8 Salt[PASSWORD_HASH_SALT_SIZE],
                            UINT32 Iterations, CHAR8 *Text, UINTN Capacity) {
  if (Salt == NULL || Text == NULL || (Password == NULL && Size != 0) || Iterations == 0 ||
      Iterations > PASSWORD_HASH_MAX_ITERATIONS) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8 Key[PASSWORD_HASH_KEY_SIZE];
  const EFI_STATUS Status = Pbkdf2HmacSha256(Password, Size, Salt, PASSWORD_HASH_SALT_SIZE, Iterations, Key, sizeof(Key));
  if (Status != EFI_SUCCESS) {
    return Status;
  }
  TEXT_WRITER Writer = {Text, Capacity, 0, FALSE};
  for (UINTN Index = 0; Index < PrefixLength; Index++) {
    Put(&Writer, Prefix[Index]);
  }
  PutDecimal(&Writer, Iterations);
  Put(&Writer, '$');
  PutHex(&Writer, Salt, PASSWORD_HASH_SALT_SIZE);
  Put(&Writer, '$');
  PutHex(&Writer, Key, sizeof(Key));
  SecureZero(Key, sizeof(Key));
  // A text that was cut short is wiped, so the caller never sees part of a hash.
  if (Writer.Overflow || Capacity == 0) {
    if (Capacity != 0) {
      SecureZero(Text, Capacity);
    }
    return EFI_BUFFER_TOO_SMALL;
  }
  // Put keeps Used at most Capacity - 1, so the terminator is in bounds.
  Text[Writer.Used] = 0;
  return EFI_SUCCESS;
}

BOOLEAN VerifyPasswordHash(const CHAR8 *Text, UINTN TextCapacity, const VOID *Password, UINTN Size) {
  PARSED_HASH Stored;
  if (Text == NULL || (Password == NULL && Size != 0) || !ParseHash(Text, TextCapacity, &Stored)) {
    return FALSE;
  }
  UINT8 Key[PASSWORD_HASH_KEY_SIZE];
  // Stays FALSE when the derivation fails, as Key is then not compared.
  BOOLEAN Equal = FALSE;
  if (Pbkdf2HmacSha256(Password, Size, Stored.Salt, sizeof(Stored.Salt), Stored.Iterations, Key, sizeof(Key)) ==
      EFI_SUCCESS) {
    Equal = ConstantTimeEqual(Key, Stored.Key, sizeof(Key));
  }
  SecureZero(Key, sizeof(Key));
  SecureZero(&Stored, sizeof(Stored));
  return Equal;
}
