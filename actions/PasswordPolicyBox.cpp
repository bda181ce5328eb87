// The password policy box.
#include "actions/PasswordPolicyBox.h"

#include "actions/Popups.h"
#include "lib/HiiStrings.h"
#include "lib/Pool.h"
#include "lib/Print.h"
#include "lib/Variable.h"
#include "startup/Setup.h"

namespace {

// Turns the stored password policy bytes into a box of text lines. ShowPasswordPolicy reads the
// options, gathers headings, the minimum length and the matching PolicyRules texts in a
// POLICY_LINES, and passes them to the dialog. The gathered texts belong to that list and are
// freed after the dialog returns.
#define STRING_ID_POLICY_TITLE 1109
#define STRING_ID_POLICY_ERROR 993
#define STRING_ID_POLICY_SELECT 994
#define STRING_ID_POLICY_MIN_LENGTH 995
#define STRING_ID_POLICY_NO_SPACES 996

#define POLICY_MAX_LINES 10
#define POLICY_LINE_BUFFER_SIZE 1000  // bytes of the minimum-length line
#define POLICY_OPTIONS_USED 7         // bytes 0-6 of KQ_SecurityOptions

// A requirement line: shown when the options byte is non-zero, or, for
// the spaces line, when it is zero.
struct POLICY_RULE {
  // Index into the options; it must stay below POLICY_OPTIONS_USED, the only size that is checked
  // before the read.
  UINT8 Byte;
  BOOLEAN ShownWhenSet;
  EFI_STRING_ID Line;
};

const POLICY_RULE PolicyRules[] = {
    {2, TRUE, 1110},   // a symbol
    {3, TRUE, 1111},   // a number
    {4, TRUE, 1112},   // an upper case character
    {5, TRUE, 1113},   // a lower case character
    {6, FALSE, STRING_ID_POLICY_NO_SPACES},
};

struct POLICY_LINES {
  CHAR16 *Text[POLICY_MAX_LINES];
  UINTN Count;
};

VOID AddLine(POLICY_LINES *Lines, CHAR16 *Text) {
  // The box offers at most 3 fixed lines and 5 rules, 8 in all, so the limit of 10 leaves room for
  // two more rules. Raise it before adding others, since a text turned away here is not freed.
  if (Text != NULL && Lines->Count < POLICY_MAX_LINES) {
    Lines->Text[Lines->Count++] = Text;
  }
}

// "Password Minimum Length  : N characters", or none.
CHAR16 *MinimumLengthLine(const UINT8 *Options) {
  CHAR16 *Label = FetchSetupString(STRING_ID_POLICY_MIN_LENGTH);
  CHAR16 *Line = Label == NULL ? NULL : (CHAR16 *)PoolAllocZeroed(POLICY_LINE_BUFFER_SIZE);
  if (Line != NULL) {
    // The minimum is stored low byte first: bytes 0x0C, 0x00 give 12, and 0x2C, 0x01 give 300.
    const UINT16 Minimum = (UINT16)(Options[0] | (Options[1] << 8));
    FormatUcs2(Line, POLICY_LINE_BUFFER_SIZE, u"%s : %d characters", Label, (int)Minimum);
  }
  PoolFreeAndClear(&Label);
  return Line;
}

}  // namespace

VOID ShowPasswordPolicy(PASSWORD_DIALOG_PROTOCOL *Dialog) {
  if (SetupStringsHiiHandle == NULL || Dialog == NULL) {
    return;
  }
  UINT8 *Options = NULL;
  UINTN Size = 0;
  if (EFI_ERROR(VariableReadAlloc(u"KQ_SecurityOptions", &gSetupVariableGuid, (VOID **)&Options, &Size))) {
    return;
  }
  // A record shorter than 7 bytes shows no box, because the rules read up to byte 6.
  if (Size >= POLICY_OPTIONS_USED) {
    POLICY_LINES Lines = {};
    AddLine(&Lines, FetchSetupString(STRING_ID_POLICY_ERROR));
    AddLine(&Lines, FetchSetupString(STRING_ID_POLICY_SELECT));
    AddLine(&Lines, MinimumLengthLine(Options));
    for (const POLICY_RULE &Rule : PolicyRules) {
      // Byte 3 holding 1 shows its line (TRUE == TRUE); byte 6 holding 0 shows the spaces line
      // (FALSE == FALSE).
      if ((Options[Rule.Byte] != 0) == Rule.ShownWhenSet) {
        AddLine(&Lines, FetchSetupString(Rule.Line));
      }
    }
    CHAR16 *Title = FetchSetupString(STRING_ID_POLICY_TITLE);
    CHAR16 *Button = FetchSetupString(STRING_ID_OK);
    const CHAR16 *Buttons[1] = {Button};
    Dialog->ShowLines(Title, (UINT8)Lines.Count, Lines.Text, TRUE, Buttons, 0, 0);
    for (UINTN Index = 0; Index < Lines.Count; Index++) {
      PoolFreeAndClear(&Lines.Text[Index]);
    }
    PoolFreeAndClear(&Title);
    PoolFreeAndClear(&Button);
  }
  // Reached for a short record too, so the options buffer is released either way.
  PoolFreeAndClear(&Options);
}
