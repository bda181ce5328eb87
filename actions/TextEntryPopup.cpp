// The text-entry dialog of the identity fields.
//
// The dialog's nine lines: the prompt, a blank line, "Current Setting: "
// with the value (or the prefix alone, when the value is wrapped), up to
// four continuation lines, a blank line, and the clear hint or a blank.
#include "actions/Popups.h"

#include "lib/HiiStrings.h"
#include "lib/Memory.h"
#include "lib/Pool.h"
#include "lib/Ucs2String.h"
#include "startup/Setup.h"

namespace {

constexpr UINTN kRecordCount = 9;
constexpr UINTN kWrapWidth = 90;          // a current-setting line longer than this is wrapped
constexpr UINTN kContinuationChars = 95;  // capacity of a continuation line
constexpr UINTN kMaxContinuations = 4;
constexpr UINTN kSettingSlack = 20;       // room for the prefix beyond the field's own characters

const CHAR16 kIndent[] = u"    ";

// The working set of one dialog; everything in it is freed together.
struct TEXT_DIALOG {
  CHAR16 *Empty;
  CHAR16 *CurrentLabel;
  CHAR16 *Setting;  // "Current Setting: " and the value
  CHAR16 *Continuations[kMaxContinuations];
  UINTN ContinuationCount;
  CHAR16 *Hint;
  SETUP_POPUP_LINE *Records;
  SETUP_POPUP_LINE **Lines;
  CHAR16 *Typed;
};

VOID FreeTextDialog(TEXT_DIALOG *Dialog) {
  for (UINTN Index = 0; Index < kMaxContinuations; Index++) {
    PoolFreeAndClear(&Dialog->Continuations[Index]);
  }
  PoolFreeAndClear(&Dialog->Empty);
  PoolFreeAndClear(&Dialog->CurrentLabel);
  PoolFreeAndClear(&Dialog->Setting);
  PoolFreeAndClear(&Dialog->Hint);
  PoolFreeAndClear(&Dialog->Records);
  PoolFreeAndClear(&Dialog->Lines);
  PoolFreeAndClear(&Dialog->Typed);
}

// The characters of the field before its terminator, counting no further
// than the field's FieldChars characters.
UINTN FieldLength(const CHAR16 *Field, UINTN FieldChars) {
  UINTN Length = 0;
  while (Length < FieldChars && Field[Length] != 0) {
    Length++;
  }
  return Length;
}

BOOLEAN AllSpaces(const CHAR16 *Text, UINTN Length) {
  for (UINTN Index = 0; Index < Length; Index++) {
    if (Text[Index] != u' ') {
      return FALSE;
    }
  }
  return TRUE;
}

// Appends the value to show after the prefix: a field that fills its whole
// capacity (no terminator within it) shows its first FieldChars - 1
// characters, a blank field nothing, any other field its text.
VOID AppendShownValue(CHAR16 *Setting, const CHAR16 *Field, UINTN FieldChars) {
  UINTN Length = FieldLength(Field, FieldChars);
  if (Length == FieldChars) {
    Length = FieldChars - 1;
  } else if (AllSpaces(Field, Length)) {
    return;
  }
  CHAR16 *End = Setting + Ucs2Length(Setting);
  MemMove(End, Field, Length * sizeof(CHAR16));
  End[Length] = 0;
}

// Splits the value after the prefix over continuation lines of at most 90
// characters, as even as they go, the first ones a character longer; the
// setting line keeps the prefix alone.
EFI_STATUS WrapSetting(TEXT_DIALOG *Dialog, UINTN PrefixLength) {
  const UINTN Total = Ucs2Length(Dialog->Setting);
  if (Total <= kWrapWidth) {
    return EFI_SUCCESS;
  }
  const UINTN Length = Total - PrefixLength;
  const UINTN Count = (Length + kWrapWidth - 1) / kWrapWidth;
  if (Count > kMaxContinuations) {
    return EFI_INVALID_PARAMETER;
  }
  const UINTN Quotient = Length / Count;
  const UINTN Remainder = Length % Count;
  for (UINTN Segment = Count; Segment-- > 0;) {
    const UINTN Start = PrefixLength + Segment * Quotient + (Segment < Remainder ? Segment : Remainder);
    CHAR16 *Line = (CHAR16 *)PoolAllocZeroed(kContinuationChars * sizeof(CHAR16));
    if (Line == NULL) {
      return EFI_OUT_OF_RESOURCES;
    }
    Dialog->Continuations[Segment] = Line;
    Ucs2Copy(Line, kContinuationChars, kIndent);
    Ucs2Append(Line, kContinuationChars, Dialog->Setting + Start);
    Dialog->Setting[Start] = 0;
  }
  Dialog->ContinuationCount = Count;
  return EFI_SUCCESS;
}

// The records in their order and the null-ended list of their addresses.
VOID FillRecords(TEXT_DIALOG *Dialog, const CHAR16 *Prompt, BOOLEAN ShowClearHint) {
  UINTN Used = 0;
  auto Add = [&](UINT8 Flag, const CHAR16 *Text) {
    Dialog->Records[Used].Flag = Flag;
    Dialog->Records[Used].Text = (UINT64)(UINTN)Text;
    Dialog->Lines[Used] = &Dialog->Records[Used];
    Used++;
  };
  Add(0, Prompt);
  Add(0, Dialog->Empty);
  Add(0, Dialog->Setting);
  for (UINTN Index = 0; Index < Dialog->ContinuationCount; Index++) {
    Add(0, Dialog->Continuations[Index]);
  }
  Add(0, Dialog->Empty);
  if (ShowClearHint) {
    Add(1, Dialog->Hint);
  } else {
    Add(0, Dialog->Empty);
  }
  Dialog->Lines[Used] = NULL;
}

// Builds every text and record of the dialog.
EFI_STATUS BuildTextDialog(TEXT_DIALOG *Dialog, const CHAR16 *Field, UINT16 FieldChars, const CHAR16 *Prompt,
                           BOOLEAN ShowClearHint) {
  Dialog->Empty = FetchHiiStringWithFallback(SetupStringsHiiHandle, STRING_ID_EMPTY);
  Dialog->CurrentLabel = FetchHiiStringWithFallback(SetupStringsHiiHandle, STRING_ID_CURRENT_SETTING);
  if (ShowClearHint) {
    Dialog->Hint = FetchHiiStringWithFallback(SetupStringsHiiHandle, STRING_ID_CLEAR_HINT);
  }
  if (Dialog->Empty == NULL || Dialog->CurrentLabel == NULL || (ShowClearHint && Dialog->Hint == NULL)) {
    return EFI_NOT_FOUND;
  }
  // Twenty characters beyond the field hold the English prefix; a longer
  // translation of the label gets the room it needs.
  const UINTN LabelRoom = Ucs2Length(Dialog->CurrentLabel) + 2;
  const UINTN SettingChars = (UINTN)FieldChars + (LabelRoom > kSettingSlack ? LabelRoom : kSettingSlack);
  Dialog->Setting = (CHAR16 *)PoolAllocZeroed(SettingChars * sizeof(CHAR16));
  Dialog->Records = (SETUP_POPUP_LINE *)PoolAllocZeroed(kRecordCount * sizeof(SETUP_POPUP_LINE));
  Dialog->Lines = (SETUP_POPUP_LINE **)PoolAllocZeroed((kRecordCount + 1) * sizeof(SETUP_POPUP_LINE *));
  if (Dialog->Setting == NULL || Dialog->Records == NULL || Dialog->Lines == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  if (EFI_ERROR(Ucs2Copy(Dialog->Setting, SettingChars, Dialog->CurrentLabel)) ||
      EFI_ERROR(Ucs2Append(Dialog->Setting, SettingChars, u" "))) {
    return EFI_BAD_BUFFER_SIZE;  // a label too long for the line
  }
  const UINTN PrefixLength = Ucs2Length(Dialog->Setting);
  AppendShownValue(Dialog->Setting, Field, FieldChars);
  EFI_STATUS Status = WrapSetting(Dialog, PrefixLength);
  if (!EFI_ERROR(Status)) {
    FillRecords(Dialog, Prompt, ShowClearHint);
  }
  return Status;
}

// Stores what was typed: a single space clears the field, other text
// replaces it, cut to FieldChars - 1 characters and to the text's own
// terminator should the service report more than it gave.
VOID StoreTyped(CHAR16 *Field, UINT16 FieldChars, const CHAR16 *Typed, UINT16 Count) {
  MemZero(Field, (UINTN)FieldChars * sizeof(CHAR16));
  if (Count == 1 && Typed[0] == u' ' && Typed[1] == 0) {
    return;
  }
  const UINTN Wanted = Count < FieldChars ? Count : (UINTN)FieldChars - 1;
  for (UINTN Index = 0; Index < Wanted && Typed[Index] != 0; Index++) {
    Field[Index] = Typed[Index];
  }
}

}  // namespace

EFI_STATUS EditTextPopup(CHAR16 *Buffer, UINT16 FieldChars, const CHAR16 *Prompt, BOOLEAN ShowClearHint) {
  if (Prompt == NULL) {
    return EFI_BAD_BUFFER_SIZE;
  }
  if (Buffer == NULL || FieldChars == 0) {
    return EFI_INVALID_PARAMETER;
  }
  SETUP_POPUP_PROTOCOL *Popup = NULL;
  EFI_STATUS Status = LocateSetupPopup(&Popup);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  TEXT_DIALOG Dialog = {};
  Status = BuildTextDialog(&Dialog, Buffer, FieldChars, Prompt, ShowClearHint);
  if (!EFI_ERROR(Status)) {
    UINT16 Count = 0;
    Status = Popup->ReadString(Dialog.Empty, 0, Dialog.Lines, 0, (UINT16)(FieldChars - 1), &Count, &Dialog.Typed);
    if (Status == EFI_SUCCESS && Count > 0 && Dialog.Typed != NULL) {
      StoreTyped(Buffer, FieldChars, Dialog.Typed, Count);
    }
  }
  FreeTextDialog(&Dialog);
  return Status;
}
