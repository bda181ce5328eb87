/*
 * Draws the password dialog and the popups as plain lines of console text and turns one answer
 * into the results the protocols expect. A member prints its title and lines and then calls
 * Answer, which takes the next entry from a script held in a UEFI variable, or reads the keyboard
 * when there is none. For the members that return text, HandOut copies it into a pool buffer.
 * Answers may be passwords, so the local copies are wiped after use. CompanionDialogsInit must
 * have set System before any dialog is shown.
 */
#include "firmware/companion/CompanionDialogs.h"

#include "firmware/apps/Console.h"
#include "firmware/companion/DialogScript.h"
#include "firmware/companion/SimpleTextIn.h"
#include "firmware/crypto/Sha256.h"

namespace {

EFI_SYSTEM_TABLE *System MODULE_STATE;

// Popup lines and buttons come as pointer arrays ended by NULL. These limits stop the drawing
// loops after 64 lines and 8 buttons when no NULL has come by then.
constexpr UINTN MaxLines = 64;
constexpr UINTN MaxButtons = 8;

// ---------------------------------------------------------------------------
// Drawing

void DrawTitle(const CHAR16 *Title) {
  ConsoleNewLine();
  ConsolePrint(u"+--[ ");
  ConsolePrint(Title != NULL ? Title : u"");
  ConsolePrint(u" ]--");
  ConsoleNewLine();
}

void DrawLine(const CHAR16 *Text) {
  ConsolePrint(u"| ");
  ConsolePrint(Text != NULL ? Text : u"");
  ConsoleNewLine();
}

void DrawButton(const CHAR16 *Text) {
  ConsolePrint(u"|        < ");
  ConsolePrint(Text != NULL ? Text : u"");
  ConsolePrint(u" >");
  ConsoleNewLine();
}

// ConsolePrint takes a terminated string, so the single character gets a zero behind it.
void Echo(CHAR16 Character, BOOLEAN Masked) {
  const CHAR16 Shown[2] = {Masked ? u'*' : Character, 0};
  ConsolePrint(Shown);
}

// ---------------------------------------------------------------------------
// Answers

// The next answer of the script; FALSE when there is none left.
BOOLEAN NextScripted(DIALOG_ANSWER *Answer) {
  CHAR8 Script[DIALOG_SCRIPT_CAPACITY];
  UINTN Size = sizeof(Script);
  EFI_RUNTIME_SERVICES *Runtime = System->RuntimeServices;
  // A script longer than the local buffer makes GetVariable fail and so counts as no script; the
  // dialog then waits for keys.
  if (Runtime->GetVariable(DialogScriptVariableName, &gDialogScriptVariableGuid, NULL, &Size, Script) != EFI_SUCCESS ||
      Size == 0) {
    return FALSE;
  }
  UINTN Rest = 0;
  TakeDialogAnswer(Script, Size, Answer, &Rest);
  // Stores what is left, so that the next dialog gets the next answer and not this one again. With
  // Size 20 and Rest 6, the 14 bytes from Script + 6 are written. With Rest 20 the size is 0,
  // which deletes the variable, and later dialogs read the keyboard.
  Runtime->SetVariable(DialogScriptVariableName, &gDialogScriptVariableGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS,
                       Rest < Size ? Size - Rest : 0, Rest < Size ? Script + Rest : NULL);
  SecureZero(Script, sizeof(Script));
  return TRUE;
}

// Waits again when the event was signalled but ReadKeyStroke has no key to give, so the caller
// gets only real keystrokes.
EFI_INPUT_KEY WaitForKey() {
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL *Input = System->ConIn;
  EFI_INPUT_KEY Key = {0, 0};
  for (;;) {
    UINTN Index = 0;
    System->BootServices->WaitForEvent(1, &Input->WaitForKey, &Index);
    if (Input->ReadKeyStroke(Input, &Key) == EFI_SUCCESS) {
      return Key;
    }
  }
}

// Keys until Enter or Esc; with Input, the printable ones are typed.
VOID ReadKeys(BOOLEAN Input, BOOLEAN Masked, UINTN MaxChars, DIALOG_ANSWER *Answer) {
  Answer->Length = 0;
  for (;;) {
    const EFI_INPUT_KEY Key = WaitForKey();
    // Leaves Length and Text as they stood, without a terminator; after Esc only Kind has a
    // meaning.
    if (Key.ScanCode == SCAN_ESC) {
      Answer->Kind = DialogAnswerEscape;
      return;
    }
    if (Key.UnicodeChar == CHAR_CARRIAGE_RETURN) {
      // An empty line gets a kind of its own, apart from text. Without Input nothing is ever
      // stored, so Length is 0 and the carriage return always gives DialogAnswerEnter.
      Answer->Kind = Answer->Length == 0 ? DialogAnswerEnter : DialogAnswerText;
      Answer->Text[Answer->Length] = 0;
      return;
    }
    if (Input && Key.UnicodeChar == CHAR_BACKSPACE && Answer->Length > 0) {
      Answer->Text[--Answer->Length] = 0;
      // Moves back, covers the character with a space and moves back again, since a backspace
      // alone only moves the cursor.
      ConsolePrint(u"\b \b");
    } else if (Input && Key.UnicodeChar >= 0x20 && Answer->Length < MaxChars &&
               Answer->Length < DIALOG_ANSWER_TEXT_MAX) {
      // Reached only by characters from 0x20 up and while both limits leave room. With MaxChars 8,
      // a ninth key is neither stored nor echoed.
      Answer->Text[Answer->Length++] = Key.UnicodeChar;
      Echo(Key.UnicodeChar, Masked);
    }
  }
}

// Prints the length of a text but not its characters, so a password doesn't show up in the console
// output.
void ReportAnswer(const CHAR16 *Kind, BOOLEAN Scripted, const DIALOG_ANSWER *Answer) {
  ConsolePrint(u"COMPANION DIALOG ");
  ConsolePrint(Kind);
  ConsolePrint(Scripted ? u" SCRIPT " : u" KEYS ");
  switch (Answer->Kind) {
    case DialogAnswerText:
      ConsolePrint(u"TEXT ");
      ConsolePrintDecimal(Answer->Length);
      break;
    case DialogAnswerEnter:
      ConsolePrint(u"ENTER");
      break;
    case DialogAnswerEscape:
      ConsolePrint(u"ESC");
      break;
    default:
      ConsolePrint(u"BAD");
      break;
  }
  ConsoleNewLine();
}

// The user's answer to the dialog drawn: the script's next one, else keys.
VOID Answer(const CHAR16 *Kind, BOOLEAN Input, BOOLEAN Masked, UINTN MaxChars, DIALOG_ANSWER *Out) {
  if (Input) {
    ConsolePrint(u"| > ");
  }
  const BOOLEAN Scripted = NextScripted(Out);
  if (!Scripted) {
    ReadKeys(Input, Masked, MaxChars, Out);
  } else if (Input && Out->Kind == DialogAnswerText) {
    // Echoes scripted text as if it had been typed, cut at MaxChars. The report below gives the
    // uncut length: a scripted text of 12 characters with MaxChars 8 echoes 8 and reports 12.
    for (UINTN Index = 0; Index < Out->Length && Index < MaxChars; Index++) {
      Echo(Out->Text[Index], Masked);
    }
  }
  if (Input) {
    ConsoleNewLine();
  }
  ReportAnswer(Kind, Scripted, Out);
}

// Hands typed text out in pool memory, at most MaxChars characters.
EFI_STATUS HandOut(DIALOG_ANSWER *Typed, UINTN MaxChars, UINT16 *Count, CHAR16 **Text) {
  *Count = 0;
  *Text = NULL;
  // Stays as it is for a plain Enter: the caller gets success with a count of 0 and a NULL text,
  // and has no buffer to free.
  EFI_STATUS Status = EFI_SUCCESS;
  if (Typed->Kind == DialogAnswerEscape) {
    Status = EFI_ABORTED;
  } else if (Typed->Kind == DialogAnswerBad) {
    Status = EFI_DEVICE_ERROR;
  } else if (Typed->Kind == DialogAnswerText && Typed->Length > 0) {
    // Typed keys were already held to MaxChars, so only a scripted text can be cut here: 12
    // characters with MaxChars 8 give a count of 8 in a buffer of 9 units, the last for the
    // terminator.
    const UINTN Length = Typed->Length < MaxChars ? Typed->Length : MaxChars;
    CHAR16 *Buffer = NULL;
    Status = System->BootServices->AllocatePool(EfiBootServicesData, (Length + 1) * sizeof(CHAR16), (VOID **)&Buffer);
    if (Status == EFI_SUCCESS) {
      for (UINTN Index = 0; Index < Length; Index++) {
        Buffer[Index] = Typed->Text[Index];
      }
      Buffer[Length] = 0;
      *Text = Buffer;
      *Count = (UINT16)Length;
    }
  }
  // Done on every path, also after Esc or a failed allocation, because Typed may still hold
  // characters of a password.
  SecureZero(Typed, sizeof(*Typed));
  return Status;
}

// The line stores its text's address as an integer, hence the step through UINTN to a pointer.
const CHAR16 *LineText(const SETUP_POPUP_LINE *Line) { return (const CHAR16 *)(UINTN)Line->Text; }

void DrawPopupLines(SETUP_POPUP_LINE **Lines) {
  for (UINTN Index = 0; Lines != NULL && Index < MaxLines && Lines[Index] != NULL; Index++) {
    DrawLine(LineText(Lines[Index]));
  }
}

// ---------------------------------------------------------------------------
// The members

EFI_STATUS EFIAPI ReadPassword(const CHAR16 *Title, UINT8 LineCount, const CHAR16 *const *Prompts, UINT8 Masked,
                               UINT16 MaxChars, UINT16 *Length, CHAR16 **Password) {
  // Checked before anything is drawn, so a refused call leaves no half dialog on the screen and
  // takes no answer from the script. Prompts may be NULL when LineCount is 0.
  if (Length == NULL || Password == NULL || (LineCount != 0 && Prompts == NULL)) {
    return EFI_INVALID_PARAMETER;
  }
  DrawTitle(Title);
  for (UINT8 Index = 0; Index < LineCount; Index++) {
    DrawLine(Prompts[Index]);
  }
  DIALOG_ANSWER Typed;
  Answer(u"PASSWORD", TRUE, Masked != 0, MaxChars, &Typed);
  return HandOut(&Typed, MaxChars, Length, Password);
}

EFI_STATUS EFIAPI ShowLines(const CHAR16 *Title, UINT8 LineCount, const CHAR16 *const *Lines, UINT8 Wait,
                            const CHAR16 *const *Button, UINT16 Zero, UINT64 Zero2) {
  if (LineCount != 0 && Lines == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  DrawTitle(Title);
  for (UINT8 Index = 0; Index < LineCount; Index++) {
    DrawLine(Lines[Index]);
  }
  if (Button != NULL) {
    DrawButton(Button[0]);
  }
  DIALOG_ANSWER Shown;
  Answer(u"LINES", FALSE, FALSE, 0, &Shown);
  // Esc closes this dialog as well as Enter does; only an unusable script entry is an error.
  const EFI_STATUS Status = Shown.Kind == DialogAnswerBad ? EFI_DEVICE_ERROR : EFI_SUCCESS;
  SecureZero(&Shown, sizeof(Shown));
  return Status;
}

// Works like ReadPassword, but takes its lines as a NULL-terminated list and echoes the text
// unmasked. Esc gives EFI_ABORTED, through HandOut.
EFI_STATUS EFIAPI ReadString(const CHAR16 *Title, UINT64 Zero, SETUP_POPUP_LINE **Lines, UINT64 Zero2,
                             UINT16 MaxChars, UINT16 *Count, CHAR16 **Text) {
  if (Count == NULL || Text == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  DrawTitle(Title);
  DrawPopupLines(Lines);
  DIALOG_ANSWER Typed;
  Answer(u"TEXT", TRUE, FALSE, MaxChars, &Typed);
  return HandOut(&Typed, MaxChars, Count, Text);
}

EFI_STATUS EFIAPI ShowMessage(const CHAR16 *Title, UINT64 Zero, SETUP_POPUP_LINE **Lines,
                              SETUP_POPUP_BUTTON **Buttons, UINT64 Zero2, UINT8 True1, UINT8 False1, UINT16 Zero3,
                              UINT64 *Selection, UINT8 OptionA, UINT8 OptionB, UINT8 True2) {
  DrawTitle(Title);
  DrawPopupLines(Lines);
  for (UINTN Index = 0; Buttons != NULL && Index < MaxButtons && Buttons[Index] != NULL; Index++) {
    DrawButton((const CHAR16 *)(UINTN)Buttons[Index]->Text);
  }
  DIALOG_ANSWER Shown;
  Answer(u"MESSAGE", FALSE, FALSE, 0, &Shown);
  // Copied out first, since the wipe on the next line clears Shown while the result still depends
  // on its kind.
  const DIALOG_ANSWER_KIND Kind = Shown.Kind;
  SecureZero(&Shown, sizeof(Shown));
  if (Kind == DialogAnswerEscape) {
    return EFI_ABORTED;
  }
  if (Kind == DialogAnswerBad) {
    return EFI_DEVICE_ERROR;
  }
  // There is no moving between the buttons drawn: any answer other than Esc or a bad script entry
  // selects index 0, the first one. Selection may be NULL when the caller doesn't need it, and it
  // isn't written when the call fails.
  if (Selection != NULL) {
    *Selection = 0;
  }
  return EFI_SUCCESS;
}

PASSWORD_DIALOG_PROTOCOL PasswordDialog MODULE_STATE = {ReadPassword, ShowLines};
// The initialisers go by position: ReadString is the fifth member and ShowMessage the eleventh.
// The other slots listed are NULL and can't be called, so a new function must take the place its
// callers expect.
SETUP_POPUP_PROTOCOL Popup MODULE_STATE = {NULL, NULL, NULL, NULL, ReadString, NULL,
                                          NULL, NULL, NULL, NULL, ShowMessage};

}  // namespace

VOID CompanionDialogsInit(EFI_SYSTEM_TABLE *SystemTable) { System = SystemTable; }
PASSWORD_DIALOG_PROTOCOL *CompanionPasswordDialog() { return &PasswordDialog; }
SETUP_POPUP_PROTOCOL *CompanionSetupPopup() { return &Popup; }
