// Reading the standard defaults of a form package's stores from its IFR.
#include "emulator/services/FormDefaults.h"

namespace {

// Offsets within the opcodes, header included.
constexpr UINTN kQuestionVarStoreId = 8;
constexpr UINTN kQuestionVarOffset = 10;
constexpr UINTN kQuestionOpFlags = 13;  // one-of, numeric, checkbox, date, time
constexpr UINTN kQuestionMinLength = 14;
constexpr UINTN kVarStoreName = 22;
constexpr UINTN kVarStoreEfiName = 26;
constexpr UINTN kOptionFlags = 4;
constexpr UINTN kOptionType = 5;
constexpr UINTN kOptionValue = 6;
constexpr UINTN kDefaultId = 2;
constexpr UINTN kDefaultType = 4;
constexpr UINTN kDefaultValue = 5;
constexpr UINTN kFormSetGuid = 2;
constexpr UINTN kFormSetMinLength = 2 + 16;

// Where a question's default came from; a later source counts only when
// it ranks higher.
enum DEFAULT_SOURCE : UINT8 { SourceNone, SourceCheckBoxFlag, SourceOption, SourceDefaultOp };

struct CURRENT_QUESTION {
  BOOLEAN Active;
  UINT8 OpCode;
  UINTN Depth;  // scope depth of its children
  FORM_DEFAULTS_STORE *Store;  // null: unbound, or no room for the store
  UINT16 Offset;
  UINT8 Width;  // 0: sets no byte
  DEFAULT_SOURCE Source;
};

struct READER {
  const UINT8 *Package;
  UINTN Size;
  FORM_DEFAULTS *Out;
  UINTN FirstStore;  // this package's first store in Out
  EFI_GUID FormSetGuid;
  UINTN Depth;
  CURRENT_QUESTION Question;
};

UINT16 Read16(const UINT8 *At) { return (UINT16)(At[0] | (At[1] << 8)); }

UINT32 Read32(const UINT8 *At) { return (UINT32)Read16(At) | ((UINT32)Read16(At + 2) << 16); }

UINT64 ReadLe(const UINT8 *At, UINTN Width) {
  UINT64 Value = 0;
  for (UINTN Index = Width; Index > 0; Index--) {
    Value = (Value << 8) | At[Index - 1];
  }
  return Value;
}

VOID CopyGuid(EFI_GUID *To, const UINT8 *From) {
  UINT8 *Bytes = (UINT8 *)To;
  for (UINTN Index = 0; Index < sizeof(EFI_GUID); Index++) {
    Bytes[Index] = From[Index];
  }
}

// Bytes of a numeric value by its EFI_IFR_NUMERIC_SIZE bits.
UINT8 SizeBitsWidth(UINT8 Flags) { return (UINT8)(1u << (Flags & EFI_IFR_NUMERIC_SIZE)); }

// Bytes of a literal value by its EFI_IFR_TYPE_*; 0 for the kinds that do
// not go into a buffer store as they are (strings, buffers, references).
UINT8 ValueTypeWidth(UINT8 Type) {
  static const UINT8 Widths[] = {1, 2, 4, 8, 1, 3, 4};  // NUM_SIZE_8 .. DATE
  return Type < ARRAY_COUNT(Widths) ? Widths[Type] : 0;
}

// ---------------------------------------------------------------------------
// Stores

FORM_DEFAULTS_STORE *FindStore(READER *Reader, UINT16 VarStoreId) {
  FORM_DEFAULTS *Out = Reader->Out;
  for (UINTN Index = Reader->FirstStore; Index < Out->StoreCount; Index++) {
    if (Out->Stores[Index].VarStoreId == VarStoreId) {
      return &Out->Stores[Index];
    }
  }
  return NULL;
}

// The name runs to its NUL, which must lie inside the opcode.
BOOLEAN ReadName(const UINT8 *Op, UINTN Length, UINTN At, UINTN *NameLength) {
  for (UINTN Index = At; Index < Length; Index++) {
    if (Op[Index] == 0) {
      *NameLength = Index - At;
      return TRUE;
    }
  }
  return FALSE;
}

// Once the room has run out, no later store gets a record either, so the
// records stay a prefix of the stores read.
VOID AddStore(READER *Reader, const FORM_DEFAULTS_STORE *Declared) {
  FORM_DEFAULTS *Out = Reader->Out;
  const UINTN Need = 2 * (UINTN)Declared->Size;
  Out->StoresNeeded++;
  Out->BytesNeeded += Need;
  if (Out->OutOfRoom || Out->StoreCount >= Out->StoreCapacity || Need > Out->ByteCapacity - Out->BytesUsed) {
    Out->OutOfRoom = TRUE;
    return;
  }
  FORM_DEFAULTS_STORE *Store = &Out->Stores[Out->StoreCount++];
  *Store = *Declared;
  Store->FormSetGuid = Reader->FormSetGuid;
  Store->Defaults = Out->Bytes + Out->BytesUsed;
  Store->Covered = Store->Defaults + Declared->Size;
  Store->DefaultedQuestions = 0;
  Out->BytesUsed += Need;
  for (UINTN Byte = 0; Byte < Need; Byte++) {
    Store->Defaults[Byte] = 0;
  }
}

BOOLEAN ReadVarStore(READER *Reader, const UINT8 *Op, UINTN Length) {
  FORM_DEFAULTS_STORE Declared = {};
  if (Length < kVarStoreName + 1 || !ReadName(Op, Length, kVarStoreName, &Declared.NameLength)) {
    return FALSE;
  }
  Declared.Kind = FORM_STORE_BUFFER;
  CopyGuid(&Declared.Guid, Op + 2);
  Declared.VarStoreId = Read16(Op + 18);
  Declared.Size = Read16(Op + 20);
  Declared.Name = (const CHAR8 *)(Op + kVarStoreName);
  AddStore(Reader, &Declared);
  return TRUE;
}

// The older EFI_IFR_VARSTORE_EFI without size and name declares no buffer
// that the reader could fill; it is passed over.
BOOLEAN ReadVarStoreEfi(READER *Reader, const UINT8 *Op, UINTN Length) {
  FORM_DEFAULTS_STORE Declared = {};
  if (Length < kVarStoreEfiName + 1) {
    return TRUE;
  }
  if (!ReadName(Op, Length, kVarStoreEfiName, &Declared.NameLength)) {
    return FALSE;
  }
  Declared.Kind = FORM_STORE_EFI;
  Declared.VarStoreId = Read16(Op + 2);
  CopyGuid(&Declared.Guid, Op + 4);
  Declared.Attributes = Read32(Op + 20);
  Declared.Size = Read16(Op + 24);
  Declared.Name = (const CHAR8 *)(Op + kVarStoreEfiName);
  AddStore(Reader, &Declared);
  return TRUE;
}

// ---------------------------------------------------------------------------
// Questions and their defaults

VOID SetDefault(CURRENT_QUESTION *Question, DEFAULT_SOURCE Source, UINT64 Value) {
  FORM_DEFAULTS_STORE *Store = Question->Store;
  if (Store == NULL || Question->Width == 0 || Source <= Question->Source) {
    return;
  }
  if ((UINTN)Question->Offset + Question->Width > Store->Size) {
    return;
  }
  if (Question->Source == SourceNone) {
    Store->DefaultedQuestions++;
  }
  Question->Source = Source;
  for (UINTN Index = 0; Index < Question->Width; Index++) {
    Store->Defaults[Question->Offset + Index] = (UINT8)(Value >> (8 * Index));
    Store->Covered[Question->Offset + Index] = 1;
  }
}

UINT8 QuestionWidth(UINT8 OpCode, UINT8 OpFlags) {
  switch (OpCode) {
    case EFI_IFR_ONE_OF_OP:
    case EFI_IFR_NUMERIC_OP:
      return SizeBitsWidth(OpFlags);
    case EFI_IFR_CHECKBOX_OP:
      return 1;
    case EFI_IFR_DATE_OP:
      return (OpFlags & EFI_QF_DATE_STORAGE) == QF_DATE_STORAGE_NORMAL ? 4 : 0;
    case EFI_IFR_TIME_OP:
      return (OpFlags & QF_TIME_STORAGE) == QF_TIME_STORAGE_NORMAL ? 3 : 0;
    default:
      return 0;
  }
}

BOOLEAN ReadQuestion(READER *Reader, const UINT8 *Op, UINTN Length, BOOLEAN Scoped) {
  if (Length < kQuestionMinLength) {
    return FALSE;
  }
  CURRENT_QUESTION *Question = &Reader->Question;
  *Question = {};
  Question->OpCode = Op[0];
  Question->Store = FindStore(Reader, Read16(Op + kQuestionVarStoreId));
  Question->Offset = Read16(Op + kQuestionVarOffset);
  Question->Width = QuestionWidth(Op[0], Op[kQuestionOpFlags]);
  if (Op[0] == EFI_IFR_CHECKBOX_OP) {
    SetDefault(Question, SourceCheckBoxFlag, (Op[kQuestionOpFlags] & EFI_IFR_CHECKBOX_DEFAULT) != 0 ? 1 : 0);
  }
  Question->Active = Scoped;
  Question->Depth = Reader->Depth + 1;
  return TRUE;
}

// Questions that set no byte still own the options and defaults of their
// scope.
BOOLEAN ReadOtherQuestion(READER *Reader, const UINT8 *Op, UINTN Length, BOOLEAN Scoped) {
  Reader->Question = {};
  Reader->Question.OpCode = Op[0];
  Reader->Question.Active = Scoped;
  Reader->Question.Depth = Reader->Depth + 1;
  return TRUE;
}

BOOLEAN ReadOption(READER *Reader, const UINT8 *Op, UINTN Length) {
  if (Length < kOptionValue) {
    return FALSE;
  }
  CURRENT_QUESTION *Question = &Reader->Question;
  const UINT8 Width = ValueTypeWidth(Op[kOptionType]);
  if (Width != 0 && Length < kOptionValue + Width) {
    return FALSE;
  }
  if (Question->Active && Question->OpCode == EFI_IFR_ONE_OF_OP && Width != 0 &&
      (Op[kOptionFlags] & EFI_IFR_OPTION_DEFAULT) != 0) {
    SetDefault(Question, SourceOption, ReadLe(Op + kOptionValue, Width));
  }
  return TRUE;
}

BOOLEAN ReadDefault(READER *Reader, const UINT8 *Op, UINTN Length) {
  if (Length < kDefaultValue) {
    return FALSE;
  }
  const UINT8 Width = ValueTypeWidth(Op[kDefaultType]);
  // A default whose value is an expression (a scope of its own, no
  // literal) has no bytes to give.
  if (Width == 0 || Length < kDefaultValue + Width) {
    return TRUE;
  }
  if (Reader->Question.Active && Read16(Op + kDefaultId) == EFI_HII_DEFAULT_CLASS_STANDARD) {
    SetDefault(&Reader->Question, SourceDefaultOp, ReadLe(Op + kDefaultValue, Width));
  }
  return TRUE;
}

BOOLEAN ReadFormSet(READER *Reader, const UINT8 *Op, UINTN Length) {
  if (Length < kFormSetMinLength) {
    return FALSE;
  }
  CopyGuid(&Reader->FormSetGuid, Op + kFormSetGuid);
  return TRUE;
}

// One opcode; FALSE when it is too short for what it must hold.
BOOLEAN ReadOpcode(READER *Reader, const UINT8 *Op, UINTN Length, BOOLEAN Scoped) {
  switch (Op[0]) {
    case EFI_IFR_FORM_SET_OP:
      return ReadFormSet(Reader, Op, Length);
    case EFI_IFR_VARSTORE_OP:
      return ReadVarStore(Reader, Op, Length);
    case EFI_IFR_VARSTORE_EFI_OP:
      return ReadVarStoreEfi(Reader, Op, Length);
    case EFI_IFR_ONE_OF_OP:
    case EFI_IFR_CHECKBOX_OP:
    case EFI_IFR_NUMERIC_OP:
    case EFI_IFR_DATE_OP:
    case EFI_IFR_TIME_OP:
      return ReadQuestion(Reader, Op, Length, Scoped);
    case EFI_IFR_ORDERED_LIST_OP:
    case EFI_IFR_STRING_OP:
    case EFI_IFR_PASSWORD_OP:
      return ReadOtherQuestion(Reader, Op, Length, Scoped);
    case EFI_IFR_ONE_OF_OPTION_OP:
      return ReadOption(Reader, Op, Length);
    case EFI_IFR_DEFAULT_OP:
      return ReadDefault(Reader, Op, Length);
    default:
      return TRUE;
  }
}

VOID TrackScope(READER *Reader, const UINT8 *Op, BOOLEAN Scoped) {
  if (Op[0] == EFI_IFR_END_OP) {
    if (Reader->Depth > 0) {
      Reader->Depth--;
    }
    if (Reader->Question.Active && Reader->Depth < Reader->Question.Depth) {
      Reader->Question.Active = FALSE;
    }
  }
  if (Scoped) {
    Reader->Depth++;
  }
}

}  // namespace

VOID InitFormDefaults(FORM_DEFAULTS *Out, FORM_DEFAULTS_STORE *Stores, UINTN StoreCapacity, UINT8 *Bytes,
                      UINTN ByteCapacity) {
  *Out = {};
  Out->Stores = Stores;
  Out->StoreCapacity = Stores == NULL ? 0 : StoreCapacity;
  Out->Bytes = Bytes;
  Out->ByteCapacity = Bytes == NULL ? 0 : ByteCapacity;
}

EFI_STATUS ReadFormDefaults(const UINT8 *Package, UINTN PackageSize, FORM_DEFAULTS *Out) {
  if (Package == NULL || Out == NULL || PackageSize < sizeof(EFI_HII_PACKAGE_HEADER)) {
    return EFI_INVALID_PARAMETER;
  }
  const UINTN Length = ReadLe(Package, 3);
  if (Package[3] != EFI_HII_PACKAGE_FORMS || Length < sizeof(EFI_HII_PACKAGE_HEADER) || Length > PackageSize) {
    return EFI_INVALID_PARAMETER;
  }
  READER Reader = {};
  Reader.Package = Package;
  Reader.Size = Length;
  Reader.Out = Out;
  Reader.FirstStore = Out->StoreCount;
  for (UINTN At = sizeof(EFI_HII_PACKAGE_HEADER); At < Length;) {
    const UINT8 *Op = Package + At;
    const UINTN OpLength = (Length - At >= 2) ? (UINTN)(Op[1] & 0x7F) : 0;
    const BOOLEAN Scoped = (OpLength >= 2 && (Op[1] & 0x80) != 0) ? TRUE : FALSE;
    if (OpLength < 2 || OpLength > Length - At || !ReadOpcode(&Reader, Op, OpLength, Scoped)) {
      Out->MalformedAt = At;
      return EFI_VOLUME_CORRUPTED;
    }
    TrackScope(&Reader, Op, Scoped);
    At += OpLength;
  }
  return Out->OutOfRoom ? EFI_BUFFER_TOO_SMALL : EFI_SUCCESS;
}

EFI_STATUS ReadPackageListDefaults(const UINT8 *List, UINTN ListSize, FORM_DEFAULTS *Out) {
  if (List == NULL || Out == NULL || ListSize < sizeof(EFI_HII_PACKAGE_LIST_HEADER)) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN Length = Read32(List + 16);
  if (Length < sizeof(EFI_HII_PACKAGE_LIST_HEADER) || Length > ListSize) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_STATUS Result = EFI_SUCCESS;
  for (UINTN At = sizeof(EFI_HII_PACKAGE_LIST_HEADER); At < Length;) {
    if (Length - At < sizeof(EFI_HII_PACKAGE_HEADER)) {
      return EFI_VOLUME_CORRUPTED;
    }
    const UINTN PackageLength = ReadLe(List + At, 3);
    if (PackageLength < sizeof(EFI_HII_PACKAGE_HEADER) || PackageLength > Length - At) {
      return EFI_VOLUME_CORRUPTED;
    }
    const UINT8 Type = List[At + 3];
    if (Type == EFI_HII_PACKAGE_END) {
      break;
    }
    if (Type == EFI_HII_PACKAGE_FORMS) {
      const EFI_STATUS Status = ReadFormDefaults(List + At, PackageLength, Out);
      if (EFI_ERROR(Status) && !EFI_ERROR(Result)) {
        Result = Status;
      }
    }
    At += PackageLength;
  }
  return Result;
}

UINTN FormStoreWideName(const FORM_DEFAULTS_STORE &Store, CHAR16 *Name, UINTN Capacity) {
  const UINTN Length = Store.NameLength < Capacity ? Store.NameLength : Capacity - 1;
  for (UINTN Index = 0; Index < Length; Index++) {
    Name[Index] = (CHAR16)(UINT8)Store.Name[Index];
  }
  Name[Length] = 0;
  return Store.NameLength;
}
