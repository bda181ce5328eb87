// The print engine: walks the format, reads each directive and its
// arguments, and writes the text with its padding into the output buffer.
// It allocates nothing; GUIDs, times and unnamed statuses are rendered by a
// nested call into a local work buffer.
#include "lib/Print.h"

// Flags of one directive.
#define DIRECTIVE_LEFT 0x01       // '-'
#define DIRECTIVE_SIGN 0x02       // '+'
#define DIRECTIVE_BLANK 0x04      // ' '
#define DIRECTIVE_COMMA 0x08      // ','
#define DIRECTIVE_LONG 0x10       // 'l' or 'L'
#define DIRECTIVE_ZERO 0x20       // '0' before any '.'
#define DIRECTIVE_PRECISION 0x40  // the directive holds '.'

static const CHAR8 NullStringText[] = "<null string>";
static const CHAR8 NullGuidText[] = "<null guid>";
static const CHAR8 NullTimeText[] = "<null time>";
static const CHAR8 GuidLayout[] = "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x";
static const CHAR8 TimeLayout[] = "%02d/%02d/%04d  %02d:%02d";
static const CHAR8 UnnamedStatusLayout[] = "%08X";

struct PRINT_STATE {
  UINT8 *Output;       // where the next character goes
  UINT8 *End;          // the last place, kept for the terminator
  UINTN OutputBytes;   // 1 (ASCII) or 2 (UCS-2)
  const UINT8 *Format;  // the next format character
  UINTN FormatBytes;   // 1 (ASCII) or 2 (UCS-2)
  VA_LIST Args;
};

struct PRINT_DIRECTIVE {
  UINTN Flags;
  UINTN Width;
  UINTN Precision;
};

// The text of one conversion: Length characters of Chars (one or two bytes
// each) after an optional one-character prefix. Numbers are filled with
// zeros after the prefix, everything else with blanks.
struct PRINT_TEXT {
  const VOID *Chars;
  UINTN CharBytes;
  UINTN Length;
  CHAR8 Prefix;
  BOOLEAN Number;
  UINT16 Character;
  CHAR8 Value[PRINT_VALUE_BUFFER_SIZE];
};

typedef VOID (*PRINT_CONVERSION)(PRINT_STATE *State, PRINT_DIRECTIVE *Directive, PRINT_TEXT *Text);

// ---------------------------------------------------------------------------
// Characters in and out

static UINT16 CharAt(const VOID *Chars, UINTN CharBytes, UINTN Index) {
  const UINT8 *Bytes = (const UINT8 *)Chars + Index * CharBytes;
  return CharBytes == 2 ? (UINT16)(Bytes[0] | (Bytes[1] << 8)) : Bytes[0];
}

// Counts the characters before the terminator, looking at no more than Limit.
static UINTN BoundedLength(const VOID *Chars, UINTN CharBytes, UINTN Limit) {
  UINTN Length = 0;
  while (Length < Limit && CharAt(Chars, CharBytes, Length) != 0) {
    Length++;
  }
  return Length;
}

static UINT16 PeekFormat(const PRINT_STATE *State) {
  return CharAt(State->Format, State->FormatBytes, 0);
}

// Takes the next format character; at the terminator it stays there.
static UINT16 NextFormat(PRINT_STATE *State) {
  UINT16 Character = PeekFormat(State);
  if (Character != 0) {
    State->Format += State->FormatBytes;
  }
  return Character;
}

static VOID PutRepeated(PRINT_STATE *State, INTN Count, UINT16 Character) {
  State->Output = FillChars(State->Output, State->End, Count, Character, State->OutputBytes);
}

static VOID PutChar(PRINT_STATE *State, UINT16 Character) {
  PutRepeated(State, 1, Character);
}

// A line feed becomes CR LF and takes a carriage return right after it
// along; a carriage return becomes CR LF with a line feed after it, and
// stays a lone CR otherwise.
static VOID PutLineEnd(PRINT_STATE *State, UINT16 Character) {
  UINT16 Partner = Character == '\n' ? '\r' : '\n';
  BOOLEAN Paired = PeekFormat(State) == Partner;
  if (Paired) {
    NextFormat(State);
  }
  PutChar(State, '\r');
  if (Character == '\n' || Paired) {
    PutChar(State, '\n');
  }
}

UINT8 *FillChars(UINT8 *Buffer, UINT8 *End, INTN Count, UINTN Character, UINTN BytesPerCharacter) {
  // Any other character size writes nothing rather than guess.
  if (Buffer == NULL || (BytesPerCharacter != 1 && BytesPerCharacter != 2)) {
    return Buffer;
  }
  for (; Count > 0 && Buffer < End && (UINTN)(End - Buffer) >= BytesPerCharacter; Count--) {
    *Buffer++ = (UINT8)Character;
    if (BytesPerCharacter == 2) {
      *Buffer++ = (UINT8)(Character >> 8);
    }
  }
  return Buffer;
}

// ---------------------------------------------------------------------------
// Directives

struct DIRECTIVE_FLAG_ROW {
  CHAR8 Character;
  UINT8 Flag;
};

static const DIRECTIVE_FLAG_ROW DirectiveFlagTable[] = {
    {'-', DIRECTIVE_LEFT},  {'+', DIRECTIVE_SIGN}, {' ', DIRECTIVE_BLANK},
    {',', DIRECTIVE_COMMA}, {'l', DIRECTIVE_LONG}, {'L', DIRECTIVE_LONG},
};

static UINTN DirectiveFlagOf(UINT16 Character) {
  for (UINTN Index = 0; Index < ARRAY_COUNT(DirectiveFlagTable); Index++) {
    if (DirectiveFlagTable[Index].Character == Character) {
      return DirectiveFlagTable[Index].Flag;
    }
  }
  return 0;
}

static BOOLEAN IsDigit(UINT16 Character) {
  return Character >= '0' && Character <= '9';
}

// Widths and precisions are held to PRINT_MAX_CHARACTERS: no output is
// longer, so a larger one would change nothing but could overflow.
static UINTN ClampCount(UINT64 Value) {
  return Value > PRINT_MAX_CHARACTERS ? PRINT_MAX_CHARACTERS : (UINTN)Value;
}

static UINTN ReadDecimal(PRINT_STATE *State, UINT16 First) {
  UINT64 Value = First - '0';
  while (IsDigit(PeekFormat(State))) {
    Value = ClampCount(Value * 10 + (NextFormat(State) - '0'));
  }
  return (UINTN)Value;
}

static VOID SetWidthOrPrecision(PRINT_DIRECTIVE *Directive, UINTN Value) {
  if ((Directive->Flags & DIRECTIVE_PRECISION) != 0) {
    Directive->Precision = Value;
  } else {
    Directive->Width = Value;
  }
}

// Reads flags, width and precision; returns the conversion character, or 0
// when the format ends inside the directive. A '.' with no digits or '*'
// after it is a precision of 0.
static UINT16 ReadDirective(PRINT_STATE *State, PRINT_DIRECTIVE *Directive) {
  Directive->Flags = 0;
  Directive->Width = 0;
  Directive->Precision = 1;
  for (;;) {
    UINT16 Character = NextFormat(State);
    UINTN Flag = DirectiveFlagOf(Character);
    if (Flag != 0) {
      Directive->Flags |= Flag;
    } else if (Character == '.') {
      Directive->Flags |= DIRECTIVE_PRECISION;
      Directive->Precision = 0;
    } else if (Character == '*') {
      SetWidthOrPrecision(Directive, ClampCount(VA_ARG(State->Args, UINTN)));
    } else if (Character == '0' && (Directive->Flags & DIRECTIVE_PRECISION) == 0) {
      Directive->Flags |= DIRECTIVE_ZERO;
    } else if (IsDigit(Character)) {
      SetWidthOrPrecision(Directive, ReadDecimal(State, Character));
    } else {
      return Character;
    }
  }
}

// ---------------------------------------------------------------------------
// Conversions

static VOID SetStringText(PRINT_DIRECTIVE *Directive, PRINT_TEXT *Text, const VOID *Chars, UINTN CharBytes) {
  UINTN Limit = PRINT_MAX_CHARACTERS;
  if ((Directive->Flags & DIRECTIVE_PRECISION) != 0) {
    Limit = Directive->Precision;
  } else {
    Directive->Precision = 0;
  }
  Text->Chars = Chars;
  Text->CharBytes = CharBytes;
  Text->Length = BoundedLength(Chars, CharBytes, Limit);
  Text->Prefix = '\0';
  Text->Number = FALSE;
}

static VOID SetCharacterText(PRINT_TEXT *Text, UINT16 Character) {
  Text->Character = Character;
  Text->Chars = &Text->Character;
  Text->CharBytes = 2;
  Text->Length = 1;
  Text->Prefix = '\0';
  Text->Number = FALSE;
}

// A minus sign wins over '+', and '+' over a blank.
static CHAR8 NumberPrefix(UINTN Flags, BOOLEAN Negative) {
  if (Negative) {
    return '-';
  }
  if ((Flags & DIRECTIVE_SIGN) != 0) {
    return '+';
  }
  return (Flags & DIRECTIVE_BLANK) != 0 ? ' ' : '\0';
}

// Decimal with ',' takes separators, no zero fill and precision 1. A prefix
// counts as one more character of precision; with '0', a width, no '-' and
// no precision the number is zero-filled to the width.
static VOID SetNumberText(PRINT_DIRECTIVE *Directive, PRINT_TEXT *Text, UINT64 Value, BOOLEAN Hex,
                          BOOLEAN Signed) {
  BOOLEAN Negative = Signed && (INT64)Value < 0;
  BOOLEAN Separators = !Hex && (Directive->Flags & DIRECTIVE_COMMA) != 0;
  if (Separators) {
    Directive->Flags &= ~(UINTN)DIRECTIVE_ZERO;
    Directive->Precision = 1;
  }
  UINT64 Magnitude = Negative ? 0 - Value : Value;
  Text->Length = 0;
  if (Magnitude != 0 || Directive->Precision != 0) {
    Text->Length = PrintDigits(Text->Value, Magnitude, Hex, Separators);
  }
  Text->Chars = Text->Value;
  Text->CharBytes = 1;
  Text->Prefix = NumberPrefix(Directive->Flags, Negative);
  Text->Number = TRUE;
  if (Text->Prefix != '\0') {
    Directive->Precision++;
  }
  if ((Directive->Flags & (DIRECTIVE_ZERO | DIRECTIVE_LEFT | DIRECTIVE_PRECISION)) == DIRECTIVE_ZERO &&
      Directive->Width != 0) {
    Directive->Precision = Directive->Width;
  }
}

// Without 'l' the argument is the low half of its slot as a signed int;
// Unsigned32 takes a negative one as its 32-bit pattern instead.
static UINT64 ReadInteger(PRINT_STATE *State, UINTN Flags, BOOLEAN Unsigned32) {
  if ((Flags & DIRECTIVE_LONG) != 0) {
    return VA_ARG(State->Args, UINT64);
  }
  INT32 Value = VA_ARG(State->Args, INT32);
  return Unsigned32 ? (UINT64)(UINT32)Value : (UINT64)(INT64)Value;
}

static VOID ConvertSigned(PRINT_STATE *State, PRINT_DIRECTIVE *Directive, PRINT_TEXT *Text) {
  SetNumberText(Directive, Text, ReadInteger(State, Directive->Flags, FALSE), FALSE, TRUE);
}

static VOID ConvertUnsigned(PRINT_STATE *State, PRINT_DIRECTIVE *Directive, PRINT_TEXT *Text) {
  Directive->Flags &= ~(UINTN)DIRECTIVE_SIGN;
  SetNumberText(Directive, Text, ReadInteger(State, Directive->Flags, TRUE), FALSE, FALSE);
}

static VOID ConvertHex(PRINT_STATE *State, PRINT_DIRECTIVE *Directive, PRINT_TEXT *Text) {
  SetNumberText(Directive, Text, ReadInteger(State, Directive->Flags, TRUE), TRUE, FALSE);
}

static VOID ConvertHexZero(PRINT_STATE *State, PRINT_DIRECTIVE *Directive, PRINT_TEXT *Text) {
  Directive->Flags |= DIRECTIVE_ZERO;
  ConvertHex(State, Directive, Text);
}

// A pointer prints as %lX does, with no sign or blank prefix.
static VOID ConvertPointer(PRINT_STATE *State, PRINT_DIRECTIVE *Directive, PRINT_TEXT *Text) {
  Directive->Flags &= ~(UINTN)(DIRECTIVE_SIGN | DIRECTIVE_BLANK);
  Directive->Flags |= DIRECTIVE_ZERO;
  UINT64 Value = (UINT64)(UINTN)VA_ARG(State->Args, const VOID *);
  SetNumberText(Directive, Text, Value, TRUE, FALSE);
}

static VOID ConvertCharacter(PRINT_STATE *State, PRINT_DIRECTIVE * /* Directive */, PRINT_TEXT *Text) {
  SetCharacterText(Text, (UINT16)VA_ARG(State->Args, UINT32));
}

static VOID ConvertString(PRINT_STATE *State, PRINT_DIRECTIVE *Directive, PRINT_TEXT *Text,
                          UINTN CharBytes) {
  const VOID *String = VA_ARG(State->Args, const VOID *);
  if (String == NULL) {
    SetStringText(Directive, Text, NullStringText, 1);
  } else {
    SetStringText(Directive, Text, String, CharBytes);
  }
}

static VOID ConvertAscii(PRINT_STATE *State, PRINT_DIRECTIVE *Directive, PRINT_TEXT *Text) {
  ConvertString(State, Directive, Text, 1);
}

static VOID ConvertUcs2(PRINT_STATE *State, PRINT_DIRECTIVE *Directive, PRINT_TEXT *Text) {
  ConvertString(State, Directive, Text, 2);
}

// GUIDs, times and statuses are printed as ASCII strings are: a precision
// given with '.' cuts their text too.
static VOID ConvertGuid(PRINT_STATE *State, PRINT_DIRECTIVE *Directive, PRINT_TEXT *Text) {
  const EFI_GUID *Guid = VA_ARG(State->Args, const EFI_GUID *);
  if (Guid == NULL) {
    SetStringText(Directive, Text, NullGuidText, 1);
    return;
  }
  FormatWithFlags(Text->Value, sizeof(Text->Value), 0, GuidLayout, Guid->Data1, Guid->Data2, Guid->Data3,
                  Guid->Data4[0], Guid->Data4[1], Guid->Data4[2], Guid->Data4[3], Guid->Data4[4],
                  Guid->Data4[5], Guid->Data4[6], Guid->Data4[7]);
  SetStringText(Directive, Text, Text->Value, 1);
}

static VOID ConvertTime(PRINT_STATE *State, PRINT_DIRECTIVE *Directive, PRINT_TEXT *Text) {
  const EFI_TIME *Time = VA_ARG(State->Args, const EFI_TIME *);
  if (Time == NULL) {
    SetStringText(Directive, Text, NullTimeText, 1);
    return;
  }
  FormatWithFlags(Text->Value, sizeof(Text->Value), 0, TimeLayout, Time->Month, Time->Day, Time->Year,
                  Time->Hour, Time->Minute);
  SetStringText(Directive, Text, Text->Value, 1);
}

static VOID ConvertStatus(PRINT_STATE *State, PRINT_DIRECTIVE *Directive, PRINT_TEXT *Text) {
  EFI_STATUS Status = VA_ARG(State->Args, EFI_STATUS);
  const CHAR8 *Name = StatusNameOf(Status);
  if (Name == NULL) {
    FormatWithFlags(Text->Value, sizeof(Text->Value), 0, UnnamedStatusLayout, (UINT32)Status);
    Name = Text->Value;
  }
  SetStringText(Directive, Text, Name, 1);
}

// The conversion characters and, at the same index, their routines: two
// arrays, so that no row pads a character out to a pointer's width.
static const CHAR8 ConversionCharacters[] = "duxXpcasSgtr";
static const PRINT_CONVERSION ConversionTable[] = {
    ConvertSigned,  ConvertUnsigned, ConvertHex,  ConvertHexZero, ConvertPointer, ConvertCharacter,
    ConvertAscii,   ConvertUcs2,     ConvertUcs2, ConvertGuid,    ConvertTime,    ConvertStatus,
};
static_assert(ARRAY_COUNT(ConversionTable) == sizeof(ConversionCharacters) - 1);

static PRINT_CONVERSION ConversionOf(UINT16 Character) {
  for (UINTN Index = 0; Index < ARRAY_COUNT(ConversionTable); Index++) {
    if ((UINT8)ConversionCharacters[Index] == Character) {
      return ConversionTable[Index];
    }
  }
  return NULL;
}

// ---------------------------------------------------------------------------
// Output of one conversion: leading blanks up to the width, the prefix and
// zeros (numbers) or blanks (all else) up to the precision, the text, and
// with '-' the trailing blanks.
static VOID PutText(PRINT_STATE *State, const PRINT_DIRECTIVE *Directive, const PRINT_TEXT *Text) {
  INTN Count = (INTN)Text->Length + (Text->Prefix != '\0' ? 1 : 0);
  INTN Precision = (INTN)Directive->Precision > Count ? (INTN)Directive->Precision : Count;
  INTN Padding = (INTN)Directive->Width - Precision;
  BOOLEAN Left = (Directive->Flags & DIRECTIVE_LEFT) != 0;

  if (!Left) {
    PutRepeated(State, Padding, ' ');
  }
  if (Text->Prefix != '\0') {
    PutChar(State, (UINT8)Text->Prefix);
  }
  PutRepeated(State, Precision - Count, Text->Number ? '0' : ' ');
  for (UINTN Index = 0; Index < Text->Length; Index++) {
    PutChar(State, CharAt(Text->Chars, Text->CharBytes, Index));
  }
  if (Left) {
    PutRepeated(State, Padding, ' ');
  }
}

// A line end after '%' is translated as in the text and takes no padding;
// '%', and any character that is no conversion, prints as itself, padded
// as %c would be.
static VOID PutDirective(PRINT_STATE *State) {
  PRINT_DIRECTIVE Directive;
  PRINT_TEXT Text;
  UINT16 Character = ReadDirective(State, &Directive);
  if (Character == 0) {
    return;
  }
  if (Character == '\n' || Character == '\r') {
    PutLineEnd(State, Character);
    return;
  }
  PRINT_CONVERSION Convert = ConversionOf(Character);
  if (Convert != NULL) {
    Convert(State, &Directive, &Text);
  } else {
    SetCharacterText(&Text, Character);
  }
  PutText(State, &Directive, &Text);
}

// ---------------------------------------------------------------------------
// Entry points

// Mode flags other than the two character sizes are ignored.
UINTN FormatEngine(VOID *Buffer, UINTN BufferSize, UINTN Flags, const VOID *Format, VA_LIST Marker) {
  if (BufferSize == 0 || BufferSize > PRINT_MAX_CHARACTERS || Buffer == NULL || Format == NULL) {
    return 0;
  }
  PRINT_STATE State;
  State.FormatBytes = (Flags & FORMAT_UCS2_FORMAT) != 0 ? 2 : 1;
  if (BoundedLength(Format, State.FormatBytes, PRINT_MAX_CHARACTERS) == PRINT_MAX_CHARACTERS) {
    return 0;
  }
  State.Format = (const UINT8 *)Format;
  State.OutputBytes = (Flags & FORMAT_UCS2_OUTPUT) != 0 ? 2 : 1;
  State.Output = (UINT8 *)Buffer;
  State.End = State.Output + (BufferSize - 1) * State.OutputBytes;
  VA_COPY(State.Args, Marker);

  while (State.Output < State.End) {
    UINT16 Character = NextFormat(&State);
    if (Character == 0) {
      break;
    }
    if (Character == '%') {
      PutDirective(&State);
    } else if (Character == '\n' || Character == '\r') {
      PutLineEnd(&State, Character);
    } else {
      PutChar(&State, Character);
    }
  }
  VA_END(State.Args);

  State.Output[0] = 0;
  if (State.OutputBytes == 2) {
    State.Output[1] = 0;
  }
  return (UINTN)(State.Output - (UINT8 *)Buffer) / State.OutputBytes;
}

UINTN FormatWithFlags(VOID *Buffer, UINTN BufferSize, UINTN Flags, const VOID *Format, ...) {
  VA_LIST Marker;
  VA_START(Marker, Format);
  UINTN Written = FormatEngine(Buffer, BufferSize, Flags, Format, Marker);
  VA_END(Marker);
  return Written;
}

UINTN FormatUcs2(CHAR16 *Buffer, UINTN BufferSize, const CHAR16 *Format, ...) {
  VA_LIST Marker;
  VA_START(Marker, Format);
  UINTN Written = FormatEngine(Buffer, BufferSize / 2, FORMAT_UCS2_FORMAT | FORMAT_UCS2_OUTPUT, Format, Marker);
  VA_END(Marker);
  return Written;
}

UINTN FormatAscii(CHAR8 *Buffer, UINTN BufferSize, const CHAR8 *Format, ...) {
  VA_LIST Marker;
  VA_START(Marker, Format);
  UINTN Written = FormatEngine(Buffer, BufferSize, 0, Format, Marker);
  VA_END(Marker);
  return Written;
}
