// HII package lists, packages, string blocks and IFR opcodes: the byte
// formats that the driver publishes and that the form browser reads.
//
// Every record here is a wire format: packed, little-endian, and checked
// against the sizes the UEFI specification gives.
#pragma once

#include "UefiBaseType.h"

// Lays out the nested byte stream that describes a driver's setup forms. A package list header is
// followed by packages, each led by a word with its length and type, up to one of type
// EFI_HII_PACKAGE_END. A string package carries a run of string blocks, a form package a run of
// opcodes that each begin with EFI_IFR_OP_HEADER. Opcodes refer to texts, questions, forms and
// stores by 16-bit ids, not by pointers. Readers must advance by the stored lengths rather than by
// sizeof, because several records end in a variable tail.
typedef VOID *EFI_HII_HANDLE;
typedef UINT16 EFI_QUESTION_ID;
typedef UINT16 EFI_FORM_ID;
typedef UINT16 EFI_VARSTORE_ID;
typedef UINT16 EFI_DEFAULT_ID;
typedef UINT16 EFI_IMAGE_ID;

#pragma pack(push, 1)

// ---------------------------------------------------------------------------
// Package lists and packages
struct EFI_HII_PACKAGE_LIST_HEADER {
  EFI_GUID PackageListGuid;
  // Counts the whole list in bytes: this 20-byte header, the packages and the end package.
  UINT32 PackageLength;
};
static_assert(sizeof(EFI_HII_PACKAGE_LIST_HEADER) == 20);

// Length (24 bits, counting this header) and Type (8 bits) in one
// little-endian word.
struct EFI_HII_PACKAGE_HEADER {
  // Length takes the low three bytes, so a form package of 0x123 bytes is the word 0x02000123,
  // stored as 23 01 00 02. A package can't exceed 0xFFFFFF bytes.
  UINT32 Length : 24;
  UINT32 Type : 8;
};
static_assert(sizeof(EFI_HII_PACKAGE_HEADER) == 4);

#define EFI_HII_PACKAGE_TYPE_ALL 0x00
#define EFI_HII_PACKAGE_TYPE_GUID 0x01
#define EFI_HII_PACKAGE_FORMS 0x02
#define EFI_HII_PACKAGE_STRINGS 0x04
#define EFI_HII_PACKAGE_FONTS 0x05
#define EFI_HII_PACKAGE_IMAGES 0x06
#define EFI_HII_PACKAGE_SIMPLE_FONTS 0x07
#define EFI_HII_PACKAGE_DEVICE_PATH 0x08
#define EFI_HII_PACKAGE_KEYBOARD_LAYOUT 0x09
#define EFI_HII_PACKAGE_ANIMATIONS 0x0A
// Closes a package list. It is a bare header, so its Length is 4.
#define EFI_HII_PACKAGE_END 0xDF
#define EFI_HII_PACKAGE_TYPE_SYSTEM_BEGIN 0xE0
#define EFI_HII_PACKAGE_TYPE_SYSTEM_END 0xFF

// ---------------------------------------------------------------------------
// String packages
struct EFI_HII_STRING_PACKAGE_HDR {
  EFI_HII_PACKAGE_HEADER Header;
  // Measured up to the end of Language: for "en-US" it is 46 + 6 = 52, terminator included. sizeof
  // gives 47, as it counts a single character, and must not be used here.
  UINT32 HdrSize;
  // Counted from the start of the package, not from the end of this header.
  UINT32 StringInfoOffset;
  CHAR16 LanguageWindow[16];
  EFI_STRING_ID LanguageName;
  CHAR8 Language[1];  // NUL-terminated ASCII language code, HdrSize long in all
};
static_assert(OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, HdrSize) == 4);
static_assert(OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, LanguageWindow) == 12);
static_assert(OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, LanguageName) == 44);
static_assert(OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, Language) == 46);

// Blocks don't store the id of their string. A reader counts ids from 1 while walking the blocks,
// so inserting or dropping a block renumbers the strings after it.
struct EFI_HII_STRING_BLOCK {
  UINT8 BlockType;
};

#define EFI_HII_SIBT_END 0x00
#define EFI_HII_SIBT_STRING_SCSU 0x10
#define EFI_HII_SIBT_STRING_SCSU_FONT 0x11
#define EFI_HII_SIBT_STRINGS_SCSU 0x12
#define EFI_HII_SIBT_STRINGS_SCSU_FONT 0x13
#define EFI_HII_SIBT_STRING_UCS2 0x14
#define EFI_HII_SIBT_STRING_UCS2_FONT 0x15
#define EFI_HII_SIBT_STRINGS_UCS2 0x16
#define EFI_HII_SIBT_STRINGS_UCS2_FONT 0x17
#define EFI_HII_SIBT_DUPLICATE 0x20
#define EFI_HII_SIBT_SKIP2 0x21
#define EFI_HII_SIBT_SKIP1 0x22
#define EFI_HII_SIBT_EXT1 0x30
#define EFI_HII_SIBT_EXT2 0x31
#define EFI_HII_SIBT_EXT4 0x32
#define EFI_HII_SIBT_FONT 0x40

// Passes over SkipCount ids that have no string in this package: if the next id is 5, a count of
// 300 makes the following string 305. The one-byte form below reaches 255 at most.
struct EFI_HII_SIBT_SKIP2_BLOCK {
  EFI_HII_STRING_BLOCK Header;
  UINT16 SkipCount;
};
static_assert(sizeof(EFI_HII_SIBT_SKIP2_BLOCK) == 3);

struct EFI_HII_SIBT_SKIP1_BLOCK {
  EFI_HII_STRING_BLOCK Header;
  UINT8 SkipCount;
};
static_assert(sizeof(EFI_HII_SIBT_SKIP1_BLOCK) == 2);

// ---------------------------------------------------------------------------
// Form packages: IFR opcodes
struct EFI_IFR_OP_HEADER {
  UINT8 OpCode;
  UINT8 Length : 7;  // of the whole opcode, header included
  UINT8 Scope : 1;   // opens a scope that a later EFI_IFR_END closes
};
static_assert(sizeof(EFI_IFR_OP_HEADER) == 2);

#define EFI_IFR_FORM_OP 0x01
#define EFI_IFR_SUBTITLE_OP 0x02
#define EFI_IFR_TEXT_OP 0x03
#define EFI_IFR_IMAGE_OP 0x04
#define EFI_IFR_ONE_OF_OP 0x05
#define EFI_IFR_CHECKBOX_OP 0x06
#define EFI_IFR_NUMERIC_OP 0x07
#define EFI_IFR_PASSWORD_OP 0x08
#define EFI_IFR_ONE_OF_OPTION_OP 0x09
#define EFI_IFR_SUPPRESS_IF_OP 0x0A
#define EFI_IFR_LOCKED_OP 0x0B
#define EFI_IFR_ACTION_OP 0x0C
#define EFI_IFR_RESET_BUTTON_OP 0x0D
#define EFI_IFR_FORM_SET_OP 0x0E
#define EFI_IFR_REF_OP 0x0F
#define EFI_IFR_NO_SUBMIT_IF_OP 0x10
#define EFI_IFR_INCONSISTENT_IF_OP 0x11
#define EFI_IFR_EQ_ID_VAL_OP 0x12
#define EFI_IFR_EQ_ID_ID_OP 0x13
#define EFI_IFR_EQ_ID_VAL_LIST_OP 0x14
#define EFI_IFR_AND_OP 0x15
#define EFI_IFR_OR_OP 0x16
#define EFI_IFR_NOT_OP 0x17
#define EFI_IFR_RULE_OP 0x18
#define EFI_IFR_GRAY_OUT_IF_OP 0x19
#define EFI_IFR_DATE_OP 0x1A
#define EFI_IFR_TIME_OP 0x1B
#define EFI_IFR_STRING_OP 0x1C
#define EFI_IFR_REFRESH_OP 0x1D
#define EFI_IFR_DISABLE_IF_OP 0x1E
#define EFI_IFR_ORDERED_LIST_OP 0x23
#define EFI_IFR_VARSTORE_OP 0x24
#define EFI_IFR_VARSTORE_NAME_VALUE_OP 0x25
#define EFI_IFR_VARSTORE_EFI_OP 0x26
#define EFI_IFR_VARSTORE_DEVICE_OP 0x27
#define EFI_IFR_VERSION_OP 0x28
#define EFI_IFR_END_OP 0x29
#define EFI_IFR_MATCH_OP 0x2A
#define EFI_IFR_EQUAL_OP 0x2F
#define EFI_IFR_NOT_EQUAL_OP 0x30
#define EFI_IFR_UINT8_OP 0x42
#define EFI_IFR_UINT16_OP 0x43
#define EFI_IFR_UINT32_OP 0x44
#define EFI_IFR_UINT64_OP 0x45
#define EFI_IFR_TRUE_OP 0x46
#define EFI_IFR_FALSE_OP 0x47
#define EFI_IFR_QUESTION_REF1_OP 0x40
#define EFI_IFR_ZERO_OP 0x52
#define EFI_IFR_ONE_OP 0x53
#define EFI_IFR_DEFAULT_OP 0x5B
#define EFI_IFR_DEFAULTSTORE_OP 0x5C
#define EFI_IFR_GUID_OP 0x5F

struct EFI_IFR_STATEMENT_HEADER {
  EFI_STRING_ID Prompt;
  EFI_STRING_ID Help;
};
static_assert(sizeof(EFI_IFR_STATEMENT_HEADER) == 4);

struct EFI_IFR_QUESTION_HEADER {
  EFI_IFR_STATEMENT_HEADER Header;
  EFI_QUESTION_ID QuestionId;
  EFI_VARSTORE_ID VarStoreId;
  // The kind of store that VarStoreId names decides which member counts. For an EFI_IFR_VARSTORE
  // it is VarOffset, a byte offset into the store's Size bytes; a name/value store uses VarName,
  // the string id of the name.
  union {
    EFI_STRING_ID VarName;
    UINT16 VarOffset;
  } VarStoreInfo;
  UINT8 Flags;
};
static_assert(sizeof(EFI_IFR_QUESTION_HEADER) == 11);

// Question flags
#define EFI_IFR_FLAG_READ_ONLY 0x01
// Without this flag the browser doesn't call the driver's Callback for the question.
#define EFI_IFR_FLAG_CALLBACK 0x04
#define EFI_IFR_FLAG_RESET_REQUIRED 0x10
#define EFI_IFR_FLAG_RECONNECT_REQUIRED 0x40
#define EFI_IFR_FLAG_OPTIONS_ONLY 0x80

// The size of 39 includes one class GUID. The fixed part is 2 + 16 + 2 + 2 + 1 = 23 bytes, so
// Header.Length is 23 with no class GUID and 55 with two, and the first opcode inside the form set
// begins there.
struct EFI_IFR_FORM_SET {
  EFI_IFR_OP_HEADER Header;
  EFI_GUID Guid;
  EFI_STRING_ID FormSetTitle;
  EFI_STRING_ID Help;
  UINT8 Flags;  // low two bits: the number of class GUIDs that follow
  EFI_GUID ClassGuid[1];
};
static_assert(sizeof(EFI_IFR_FORM_SET) == 39);

// The common start of GUID opcodes. Bytes beyond these 18 belong to whoever defined the GUID, so a
// reader that doesn't know it can only skip by Length.
struct EFI_IFR_GUID {
  EFI_IFR_OP_HEADER Header;
  EFI_GUID Guid;
};
static_assert(sizeof(EFI_IFR_GUID) == 18);

// The GUID opcodes that carry a class, subclass or label in the form
// language's own extension.
struct EFI_IFR_GUID_CLASS {
  EFI_IFR_OP_HEADER Header;
  EFI_GUID Guid;
  // Has a meaning only once Guid has been compared with EFI_IFR_EXTENSION_GUID. It then tells the
  // class, subclass and label records apart, which are otherwise alike: 2 + 16 + 1 + 2 = 21 bytes
  // each.
  UINT8 ExtendOpCode;
  UINT16 Class;
};
static_assert(sizeof(EFI_IFR_GUID_CLASS) == 21);

struct EFI_IFR_GUID_SUBCLASS {
  EFI_IFR_OP_HEADER Header;
  EFI_GUID Guid;
  UINT8 ExtendOpCode;
  UINT16 SubClass;
};
static_assert(sizeof(EFI_IFR_GUID_SUBCLASS) == 21);

struct EFI_IFR_GUID_LABEL {
  EFI_IFR_OP_HEADER Header;
  EFI_GUID Guid;
  UINT8 ExtendOpCode;
  UINT16 Number;
};
static_assert(sizeof(EFI_IFR_GUID_LABEL) == 21);

#define EFI_IFR_EXTEND_OP_LABEL 0x00
#define EFI_IFR_EXTEND_OP_BANNER 0x01
#define EFI_IFR_EXTEND_OP_TIMEOUT 0x02
#define EFI_IFR_EXTEND_OP_CLASS 0x03
#define EFI_IFR_EXTEND_OP_SUBCLASS 0x04

// Declares a default class and its display name. The EFI_IFR_DEFAULT_* records give a question's
// value for the class by repeating DefaultId.
struct EFI_IFR_DEFAULTSTORE {
  EFI_IFR_OP_HEADER Header;
  EFI_STRING_ID DefaultName;
  EFI_DEFAULT_ID DefaultId;
};
static_assert(sizeof(EFI_IFR_DEFAULTSTORE) == 6);

#define EFI_HII_DEFAULT_CLASS_STANDARD 0x0000
#define EFI_HII_DEFAULT_CLASS_MANUFACTURING 0x0001

// Header.Length is 22 plus the name with its terminator: "Setup" gives 22 + 6 = 28. sizeof counts
// just one name byte.
struct EFI_IFR_VARSTORE {
  EFI_IFR_OP_HEADER Header;
  EFI_GUID Guid;
  EFI_VARSTORE_ID VarStoreId;
  UINT16 Size;
  UINT8 Name[1];  // NUL-terminated ASCII store name
};
static_assert(OFFSET_OF(EFI_IFR_VARSTORE, Name) == 22);

// Opens a scope: the statements up to the matching EFI_IFR_END_OP belong to this form.
struct EFI_IFR_FORM {
  EFI_IFR_OP_HEADER Header;
  EFI_FORM_ID FormId;
  EFI_STRING_ID FormTitle;
};
static_assert(sizeof(EFI_IFR_FORM) == 6);

struct EFI_IFR_SUBTITLE {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_STATEMENT_HEADER Statement;
  UINT8 Flags;
};
static_assert(sizeof(EFI_IFR_SUBTITLE) == 7);

#define EFI_IFR_FLAGS_HORIZONTAL 0x01

struct EFI_IFR_TEXT {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_STATEMENT_HEADER Statement;
  EFI_STRING_ID TextTwo;
};
static_assert(sizeof(EFI_IFR_TEXT) == 8);

// Jumps to FormId within the same form set. This is the shortest kind of reference; longer ones
// share the opcode and are told apart by Header.Length.
struct EFI_IFR_REF {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_QUESTION_HEADER Question;
  EFI_FORM_ID FormId;
};
static_assert(sizeof(EFI_IFR_REF) == 15);

struct EFI_IFR_ACTION {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_QUESTION_HEADER Question;
  EFI_STRING_ID QuestionConfig;
};
static_assert(sizeof(EFI_IFR_ACTION) == 15);

// The choices aren't stored here: they follow as option opcodes inside the scope this opcode
// opens. The three limits are one byte wide, so the size bits of Flags must be
// EFI_IFR_NUMERIC_SIZE_1.
struct EFI_IFR_ONE_OF_U8 {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_QUESTION_HEADER Question;
  UINT8 Flags;
  UINT8 MinValue;
  UINT8 MaxValue;
  UINT8 Step;
};
static_assert(sizeof(EFI_IFR_ONE_OF_U8) == 17);

struct EFI_IFR_NUMERIC_U8 {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_QUESTION_HEADER Question;
  UINT8 Flags;
  UINT8 MinValue;
  UINT8 MaxValue;
  UINT8 Step;
};
static_assert(sizeof(EFI_IFR_NUMERIC_U8) == 17);

// The limits are twice as wide as in the U8 record, giving 14 + 3 * 2 = 20 bytes. Flags must say
// EFI_IFR_NUMERIC_SIZE_2, since a reader takes the width from there.
struct EFI_IFR_NUMERIC_U16 {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_QUESTION_HEADER Question;
  UINT8 Flags;
  UINT16 MinValue;
  UINT16 MaxValue;
  UINT16 Step;
};
static_assert(sizeof(EFI_IFR_NUMERIC_U16) == 20);

// Size part of the one-of and numeric flags, and the display part.
#define EFI_IFR_NUMERIC_SIZE 0x03
// The size codes are exponents: 1 << code is the width in bytes. Flags of 0x21 therefore mean a
// two-byte value (0x21 & 0x03 = 1) shown in hexadecimal (0x21 & 0x30 = 0x20).
#define EFI_IFR_NUMERIC_SIZE_1 0x00
#define EFI_IFR_NUMERIC_SIZE_2 0x01
#define EFI_IFR_NUMERIC_SIZE_4 0x02
#define EFI_IFR_NUMERIC_SIZE_8 0x03
#define EFI_IFR_DISPLAY 0x30
#define EFI_IFR_DISPLAY_INT_DEC 0x00
#define EFI_IFR_DISPLAY_UINT_DEC 0x10
#define EFI_IFR_DISPLAY_UINT_HEX 0x20

// Type sets the width of Value and should agree with the width of the enclosing question.
struct EFI_IFR_ONE_OF_OPTION_U8 {
  EFI_IFR_OP_HEADER Header;
  EFI_STRING_ID Option;
  UINT8 Flags;
  UINT8 Type;
  UINT8 Value;
};
static_assert(sizeof(EFI_IFR_ONE_OF_OPTION_U8) == 7);

// Bits of an option's Flags. A checkbox marks the same two default classes with other bits, 0x01
// and 0x02, so the two sets can't be exchanged.
#define EFI_IFR_OPTION_DEFAULT 0x10
#define EFI_IFR_OPTION_DEFAULT_MFG 0x20

struct EFI_IFR_CHECKBOX {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_QUESTION_HEADER Question;
  UINT8 Flags;
};
static_assert(sizeof(EFI_IFR_CHECKBOX) == 14);

#define EFI_IFR_CHECKBOX_DEFAULT 0x01
#define EFI_IFR_CHECKBOX_DEFAULT_MFG 0x02

// In each of the default records Type lies at byte 4 and Value starts at byte 5, so a reader can
// look at Type before it knows which record it has.
struct EFI_IFR_DEFAULT_U8 {
  EFI_IFR_OP_HEADER Header;
  EFI_DEFAULT_ID DefaultId;
  UINT8 Type;
  UINT8 Value;
};
static_assert(sizeof(EFI_IFR_DEFAULT_U8) == 6);

struct EFI_IFR_DEFAULT_U16 {
  EFI_IFR_OP_HEADER Header;
  EFI_DEFAULT_ID DefaultId;
  UINT8 Type;
  UINT16 Value;
};
static_assert(sizeof(EFI_IFR_DEFAULT_U16) == 7);

// Yields a truth value for the expression around it. Expressions are stored in postfix order:
// "question 3 is 1 and question 4 is 2" becomes two of these followed by EFI_IFR_AND_OP.
struct EFI_IFR_EQ_ID_VAL {
  EFI_IFR_OP_HEADER Header;
  EFI_QUESTION_ID QuestionId;
  UINT16 Value;
};
static_assert(sizeof(EFI_IFR_EQ_ID_VAL) == 6);

// Opcodes that are a bare header: END, TRUE, FALSE, AND, OR, NOT and the
// scoped conditions SUPPRESS_IF, GRAY_OUT_IF and DISABLE_IF.
struct EFI_IFR_SIMPLE {
  EFI_IFR_OP_HEADER Header;
};
static_assert(sizeof(EFI_IFR_SIMPLE) == 2);

// Value types of options, defaults and callbacks.
#define EFI_IFR_TYPE_NUM_SIZE_8 0x00
// The numeric types use the same codes as the size bits of a question's Flags, so 1 << code gives
// their width too. That ends at 0x03; the types after it have sizes of their own.
#define EFI_IFR_TYPE_NUM_SIZE_16 0x01
#define EFI_IFR_TYPE_NUM_SIZE_32 0x02
#define EFI_IFR_TYPE_NUM_SIZE_64 0x03
#define EFI_IFR_TYPE_BOOLEAN 0x04
#define EFI_IFR_TYPE_TIME 0x05
#define EFI_IFR_TYPE_DATE 0x06
#define EFI_IFR_TYPE_STRING 0x07
#define EFI_IFR_TYPE_OTHER 0x08
#define EFI_IFR_TYPE_UNDEFINED 0x09
#define EFI_IFR_TYPE_ACTION 0x0C
#define EFI_IFR_TYPE_BUFFER 0x0B
#define EFI_IFR_TYPE_REF 0x0A

struct EFI_HII_TIME {
  UINT8 Hour;
  UINT8 Minute;
  UINT8 Second;
};

struct EFI_HII_DATE {
  UINT16 Year;
  UINT8 Month;
  UINT8 Day;
};

struct EFI_HII_REF {
  EFI_QUESTION_ID QuestionId;
  EFI_FORM_ID FormId;
  EFI_GUID FormSetGuid;
  EFI_STRING_ID DevicePath;
};
static_assert(sizeof(EFI_HII_REF) == 22);

// All members start at offset 0, and the largest, ref, sets the size: 2 + 2 + 16 + 2 = 22 bytes.
// Opcodes store just the member in use, so copying the whole union out of one would read past its
// end.
union EFI_IFR_TYPE_VALUE {
  UINT8 u8;
  UINT16 u16;
  UINT32 u32;
  UINT64 u64;
  BOOLEAN b;
  EFI_HII_TIME time;
  EFI_HII_DATE date;
  EFI_STRING_ID string;
  EFI_HII_REF ref;
};
static_assert(sizeof(EFI_IFR_TYPE_VALUE) == 22);

#pragma pack(pop)

// ---------------------------------------------------------------------------
// Date and time questions, 16-bit options and the defaults of booleans,
// dates and times.
#pragma pack(push, 1)

struct EFI_IFR_DATE {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_QUESTION_HEADER Question;
  UINT8 Flags;
};
static_assert(sizeof(EFI_IFR_DATE) == 14);

struct EFI_IFR_TIME {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_QUESTION_HEADER Question;
  UINT8 Flags;
};
static_assert(sizeof(EFI_IFR_TIME) == 14);

// Date flags: fields not shown, and where the value is kept.
#define EFI_QF_DATE_YEAR_SUPPRESS 0x01
#define EFI_QF_DATE_MONTH_SUPPRESS 0x02
#define EFI_QF_DATE_DAY_SUPPRESS 0x04
// Mask for a two-bit choice, to be compared as a whole and not tested bit by bit. Flags of 0x14
// hide the day (0x04) and select QF_DATE_STORAGE_TIME (0x10).
#define EFI_QF_DATE_STORAGE 0x30
#define QF_DATE_STORAGE_NORMAL 0x00
#define QF_DATE_STORAGE_TIME 0x10
#define QF_DATE_STORAGE_WAKEUP 0x20

// Time flags, likewise.
#define QF_TIME_HOUR_SUPPRESS 0x01
#define QF_TIME_MINUTE_SUPPRESS 0x02
#define QF_TIME_SECOND_SUPPRESS 0x04
#define QF_TIME_STORAGE 0x30
#define QF_TIME_STORAGE_NORMAL 0x00
#define QF_TIME_STORAGE_TIME 0x10
#define QF_TIME_STORAGE_WAKEUP 0x20

// Value starts at byte 6, as in the U8 option, but takes two bytes, so the record has 8 and Type
// must be EFI_IFR_TYPE_NUM_SIZE_16.
struct EFI_IFR_ONE_OF_OPTION_U16 {
  EFI_IFR_OP_HEADER Header;
  EFI_STRING_ID Option;
  UINT8 Flags;
  UINT8 Type;
  UINT16 Value;
};
static_assert(sizeof(EFI_IFR_ONE_OF_OPTION_U16) == 8);

// Carries a packed EFI_HII_DATE: 5 + 4 = 9 bytes, with EFI_IFR_TYPE_DATE as Type. The time record
// is a byte shorter, because EFI_HII_TIME has three.
struct EFI_IFR_DEFAULT_DATE {
  EFI_IFR_OP_HEADER Header;
  EFI_DEFAULT_ID DefaultId;
  UINT8 Type;
  EFI_HII_DATE Value;
};
static_assert(sizeof(EFI_IFR_DEFAULT_DATE) == 9);

struct EFI_IFR_DEFAULT_TIME {
  EFI_IFR_OP_HEADER Header;
  EFI_DEFAULT_ID DefaultId;
  UINT8 Type;
  EFI_HII_TIME Value;
};
static_assert(sizeof(EFI_IFR_DEFAULT_TIME) == 8);

// The GUID of the form language's own extension opcodes (class, subclass,
// label), 0F0B1735-87A0-4193-B266-538C38AF48CE.
#define EFI_IFR_EXTENSION_GUID {0x0F0B1735, 0x87A0, 0x4193, {0xB2, 0x66, 0x53, 0x8C, 0x38, 0xAF, 0x48, 0xCE}}

#pragma pack(pop)
