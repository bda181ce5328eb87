// Spreading a long information text over several lines. Each line is
// written straight into the form set's strings, in every language, over
// what the information-string service set for the whole text.
#include "sysinfo/InfoSplit.h"

#include "lib/HiiStrings.h"
#include "lib/Memory.h"
#include "lib/Ucs2String.h"
#include "platform/SetupProtocols.h"
#include "startup/Setup.h"
#include "sysinfo/SystemInfo.h"

#define SETUP_MEM_FLAGS_SIZE 4
#define SETUP_MEM_FLAGS_SPLIT_IN_TWO 0
#define SETUP_MEM_FLAGS_LINE_COUNT 1

static BOOLEAN ReadSetupMemFlags(UINT8 *Flags, UINT32 *Attributes) {
  MemZero(Flags, SETUP_MEM_FLAGS_SIZE);
  UINTN Size = SETUP_MEM_FLAGS_SIZE;
  return !EFI_ERROR(gRT->GetVariable(u"SetupMemFlags", &gSetupVariableGuid, Attributes, &Size, Flags));
}

static VOID WriteSetupMemFlags(const UINT8 *Flags, UINT32 Attributes) {
  gRT->SetVariable(u"SetupMemFlags", &gSetupVariableGuid, Attributes, SETUP_MEM_FLAGS_SIZE, Flags);
}

// A line whose item does not resolve is skipped.
static VOID StoreInfoLine(UINT32 ItemId, const CHAR16 *Text) {
  EFI_HII_HANDLE HiiHandle = NULL;
  EFI_STRING_ID StringId = 0;
  if (!EFI_ERROR(LookupSetupString(ItemId, &HiiHandle, &StringId))) {
    StoreHiiString(HiiHandle, StringId, Text);
  }
}

VOID SplitInfoTextInTwo(CHAR16 *Text, UINT32 FirstId, UINT32 SecondId) {
  UINT8 Flags[SETUP_MEM_FLAGS_SIZE];
  UINT32 Attributes = 0;
  if (!ReadSetupMemFlags(Flags, &Attributes)) {
    return;
  }
  Flags[SETUP_MEM_FLAGS_SPLIT_IN_TWO] = 0;
  UINTN Length = (UINTN)Ucs2Length(Text);
  if (Length > INFO_SPLIT_LINE_CHARACTERS) {
    Flags[SETUP_MEM_FLAGS_SPLIT_IN_TWO] = 1;
    UINTN Half = (Length + 1) / 2;
    StoreInfoLine(SecondId, Text + Half);
    Text[Half] = 0;
    StoreInfoLine(FirstId, Text);
  }
  WriteSetupMemFlags(Flags, Attributes);
}

// Where line Line (0-based) starts when the first Longer lines have one
// character more than Size.
static UINTN LineStart(UINTN Line, UINTN Size, UINTN Longer) {
  return Line * Size + (Line < Longer ? Line : Longer);
}

// The forms have five lines. A text longer than five full lines (more than
// its 500-byte store holds) is still shown whole: it is spread over the
// five lines, each then longer than 50 characters.
static UINTN LineCountOf(UINTN Length) {
  UINTN Lines = (Length + INFO_SPLIT_LINE_CHARACTERS - 1) / INFO_SPLIT_LINE_CHARACTERS;
  return Lines > INFO_SPLIT_LINE_COUNT ? INFO_SPLIT_LINE_COUNT : Lines;
}

VOID SplitInfoTextInLines(CHAR16 *Text, const UINT32 Ids[INFO_SPLIT_LINE_COUNT]) {
  UINT8 Flags[SETUP_MEM_FLAGS_SIZE];
  UINT32 Attributes = 0;
  if (!ReadSetupMemFlags(Flags, &Attributes)) {
    return;
  }
  UINTN Length = (UINTN)Ucs2Length(Text);
  Flags[SETUP_MEM_FLAGS_LINE_COUNT] = 1;
  if (Length > INFO_SPLIT_LINE_CHARACTERS) {
    UINTN Lines = LineCountOf(Length);
    Flags[SETUP_MEM_FLAGS_LINE_COUNT] = (UINT8)Lines;
    // From the last line back: each line is the text from its start, as
    // the text was cut after it.
    for (UINTN Line = Lines; Line > 0; Line--) {
      UINTN Start = LineStart(Line - 1, Length / Lines, Length % Lines);
      StoreInfoLine(Ids[Line - 1], Text + Start);
      Text[Start] = 0;
    }
  }
  WriteSetupMemFlags(Flags, Attributes);
}
