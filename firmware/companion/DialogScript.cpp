/*
 * Cuts the first answer off a comma-separated script and decodes it. The end is found with escapes
 * still in place, then the answer is matched against the fixed words or unescaped as text. For
 * "text:a\,b,esc" the end is offset 9, the rest starts at 10 and the text is "a,b".
 */
#include "firmware/companion/DialogScript.h"

namespace {

// The word must fill the whole range from Start to End, so "enters" does not match "enter".
BOOLEAN IsWord(const CHAR8 *Script, UINTN Start, UINTN End, const CHAR8 *Word) {
  UINTN Index = 0;
  for (; Word[Index] != 0; Index++) {
    if (Start + Index >= End || Script[Start + Index] != Word[Index]) {
      return FALSE;
    }
  }
  return Start + Index == End;
}

// The end of the answer that starts at Start: the first comma that no
// backslash escapes.
UINTN AnswerEnd(const CHAR8 *Script, UINTN Size, UINTN Start) {
  UINTN At = Start;
  while (At < Size && Script[At] != ',') {
    // A backslash skips the character after it; one at the very end of the script has nothing to
    // escape and counts as itself.
    At += (Script[At] == '\\' && At + 1 < Size) ? 2 : 1;
  }
  return At;
}

VOID TakeText(const CHAR8 *Script, UINTN Start, UINTN End, DIALOG_ANSWER *Answer) {
  Answer->Kind = DialogAnswerText;
  for (UINTN At = Start; At < End; At++) {
    if (Script[At] == '\\' && At + 1 < End) {
      At++;
    }
    // Checked before storing, so a 257th character makes the answer bad and the last array element
    // stays free for the terminator.
    if (Answer->Length == DIALOG_ANSWER_TEXT_MAX) {
      Answer->Kind = DialogAnswerBad;
      return;
    }
    Answer->Text[Answer->Length++] = (CHAR16)(UINT8)Script[At];
  }
  Answer->Text[Answer->Length] = 0;
}

}  // namespace

VOID TakeDialogAnswer(const CHAR8 *Script, UINTN Size, DIALOG_ANSWER *Answer, UINTN *Rest) {
  Answer->Kind = DialogAnswerBad;
  Answer->Length = 0;
  Answer->Text[0] = 0;
  const UINTN End = AnswerEnd(Script, Size, 0);
  *Rest = End < Size ? End + 1 : Size;
  const CHAR8 Prefix[] = "text:";
  const UINTN PrefixLength = sizeof(Prefix) - 1;
  if (IsWord(Script, 0, End, "enter")) {
    Answer->Kind = DialogAnswerEnter;
  } else if (IsWord(Script, 0, End, "esc")) {
    Answer->Kind = DialogAnswerEscape;
  } else if (End >= PrefixLength && IsWord(Script, 0, PrefixLength, Prefix)) {
    TakeText(Script, PrefixLength, End, Answer);
  }
}
