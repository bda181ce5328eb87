// Console output of the firmware test applications.
#include "firmware/apps/Console.h"

// Null until ConsoleBind runs; text printed before that is dropped.
static EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut;

void ConsoleBind(EFI_SYSTEM_TABLE *SystemTable) { ConOut = SystemTable->ConOut; }

void ConsolePrint(const CHAR16 *Text) {
  if (ConOut != NULL) {
    ConOut->OutputString(ConOut, Text);
  }
}

// UEFI text output needs the carriage return to go back to the first column.
void ConsoleNewLine() { ConsolePrint(u"\r\n"); }

// Writes the Digits lowest hexadecimal digits of Value, most significant
// first, into Text (which holds Digits + 1 units).
static void FormatHex(UINT64 Value, UINTN Digits, CHAR16 *Text) {
  static const CHAR16 HexDigits[] = u"0123456789ABCDEF";
  // Fills from the right, lowest digit first: 0x2F with 4 digits gives F, 2, 0, 0, read as 002F.
  // Higher digits that do not fit are cut off.
  for (UINTN Index = Digits; Index > 0; Index--) {
    Text[Index - 1] = HexDigits[Value & 0xF];
    Value >>= 4;
  }
  Text[Digits] = 0;
}

static void PrintHexDigits(UINT64 Value, UINTN Digits) {
  // Room for the 16 digits of a UINT64 and the terminator, so Digits must not exceed 16.
  CHAR16 Text[17];
  FormatHex(Value, Digits, Text);
  ConsolePrint(Text);
}

void ConsolePrintHex(UINT64 Value) {
  UINTN Digits = 1;
  // Counts the digits needed: 0x1A3 stops at 3, and 0 keeps one digit. Testing Digits < 16 first
  // avoids a shift by 64, which is undefined.
  while (Digits < 16 && (Value >> (4 * Digits)) != 0) {
    Digits++;
  }
  ConsolePrint(u"0x");
  PrintHexDigits(Value, Digits);
}

void ConsolePrintDecimal(UINT64 Value) {
  // The largest UINT64 has 20 decimal digits; one more unit holds the terminator.
  CHAR16 Text[21];
  UINTN Position = 20;
  Text[Position] = 0;
  // Digits are stored backwards from the end, and the body runs once even for 0, which prints "0".
  do {
    Text[--Position] = (CHAR16)(u'0' + Value % 10);
    Value /= 10;
  } while (Value != 0);
  ConsolePrint(&Text[Position]);
}

void ConsolePrintGuid(const EFI_GUID &Guid) {
  PrintHexDigits(Guid.Data1, 8);
  ConsolePrint(u"-");
  PrintHexDigits(Guid.Data2, 4);
  ConsolePrint(u"-");
  PrintHexDigits(Guid.Data3, 4);
  ConsolePrint(u"-");
  // Data4 is a byte array, so its first two bytes are joined in storage order to make the fourth
  // group.
  PrintHexDigits(((UINT64)Guid.Data4[0] << 8) | Guid.Data4[1], 4);
  ConsolePrint(u"-");
  for (UINTN Index = 2; Index < 8; Index++) {
    PrintHexDigits(Guid.Data4[Index], 2);
  }
}

#define HEX_BYTES_AT_ONCE 32

void ConsolePrintHexBytes(const UINT8 *Bytes, UINTN Count) {
  static const CHAR16 Digits[] = u"0123456789ABCDEF";
  CHAR16 Text[2 * HEX_BYTES_AT_ONCE + 1];
  // Prints in pieces to keep the stack buffer small: 40 bytes go out as 32 and then 8.
  for (UINTN Start = 0; Start < Count; Start += HEX_BYTES_AT_ONCE) {
    UINTN Length = 0;
    for (UINTN Index = Start; Index < Count && Index < Start + HEX_BYTES_AT_ONCE; Index++) {
      Text[Length++] = Digits[Bytes[Index] >> 4];
      Text[Length++] = Digits[Bytes[Index] & 0xF];
    }
    Text[Length] = 0;
    ConsolePrint(Text);
  }
}

void ConsolePrintVariable(const CHAR16 *Name, const EFI_GUID &Guid, UINT32 Attributes, UINTN Size,
                          const UINT8 *Bytes) {
  ConsolePrint(Name);
  ConsolePrint(u" ");
  ConsolePrintGuid(Guid);
  if (Bytes == NULL) {
    ConsolePrint(u" NONE");
    return;
  }
  ConsolePrint(u" ");
  ConsolePrintHex(Attributes);
  ConsolePrint(u" ");
  ConsolePrintDecimal(Size);
  ConsolePrint(u" ");
  ConsolePrintHexBytes(Bytes, Size);
}
