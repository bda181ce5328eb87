// The answers that the companion's dialogs take before the console's keys,
// for the OVMF tests: a volatile variable holding a script in the form of
// setupsim's --answers, answers separated by commas, each one of
//   text:TEXT   type TEXT (ASCII; "\," is a comma, "\\" a backslash) and press enter
//   enter       press enter with nothing typed (or confirm a message)
//   esc         press escape
// Each dialog takes the first answer and leaves the rest in the variable,
// which is deleted with the last one, so that no typed text stays behind.
#pragma once

#include "platform/UefiSpec.h"

// SetupDialogScript under this GUID, EFI_VARIABLE_BOOTSERVICE_ACCESS.
inline constexpr EFI_GUID gDialogScriptVariableGuid = {
    0x8E2D4C61, 0x5B3A, 0x4F17, {0xA9, 0x0E, 0x6C, 0x21, 0xD8, 0x47, 0xB3, 0x5A}};
inline constexpr CHAR16 DialogScriptVariableName[] = u"SetupDialogScript";
#define DIALOG_SCRIPT_CAPACITY 1024  // bytes of the script
#define DIALOG_ANSWER_TEXT_MAX 256   // characters of one typed answer

enum DIALOG_ANSWER_KIND { DialogAnswerText, DialogAnswerEnter, DialogAnswerEscape, DialogAnswerBad };

struct DIALOG_ANSWER {
  DIALOG_ANSWER_KIND Kind;
  CHAR16 Text[DIALOG_ANSWER_TEXT_MAX + 1];  // DialogAnswerText: the typed text
  UINTN Length;
};

// Takes the first answer of the Size bytes of Script. *Rest receives the
// offset of the next answer (Size when none is left). An answer that is
// none of the three forms, or a text longer than DIALOG_ANSWER_TEXT_MAX,
// gives DialogAnswerBad.
VOID TakeDialogAnswer(const CHAR8 *Script, UINTN Size, DIALOG_ANSWER *Answer, UINTN *Rest);
