// The message box and the text-entry dialog of the Setup actions. Both
// hand ready-made line lists to the platform's popup service
// (SetupPopupProtocol) and draw nothing themselves; their texts come from
// the strings-only package list.
#pragma once

#include "platform/VendorProtocols.h"

// String ids of the popups' own texts.
#define STRING_ID_EMPTY 624
#define STRING_ID_CURRENT_SETTING 736
#define STRING_ID_CLEAR_HINT 737
#define STRING_ID_OK 814

// The popup service, located at the first use and kept for the rest of the
// boot; a failed lookup leaves the slot empty (EFI_NOT_FOUND) and the next
// use tries again.
EFI_STATUS LocateSetupPopup(SETUP_POPUP_PROTOCOL **Popup);

// Shows a message box titled TitleId with the LineCount lines whose string
// ids follow LineCount (one argument each) and the one button ButtonId.
// OptionA and OptionB go to the service unchanged.
//   EFI_INVALID_PARAMETER  LineCount 0
//   EFI_NOT_FOUND          no popup service, or no text for the button
//   EFI_OUT_OF_RESOURCES   the lists cannot be allocated
// In those cases nothing is shown. A line whose text is missing ends the
// box there. Otherwise the service's status.
EFI_STATUS ShowMessagePopup(UINT16 TitleId, BOOLEAN OptionA, BOOLEAN OptionB, UINT16 ButtonId, UINTN LineCount,
                            ...);

// Lets the user replace or clear the text field Buffer of FieldChars
// characters (terminator included) under Prompt, showing its current
// value (wrapped over continuation lines when long) and, with
// ShowClearHint, how to clear it. The field is read only within its
// FieldChars characters. On EFI_SUCCESS the field holds the value to store:
// unchanged when nothing was typed, empty after a single space, else the
// typed text cut to FieldChars - 1 characters and terminated.
//   EFI_BAD_BUFFER_SIZE    no Prompt
//   EFI_INVALID_PARAMETER  no Buffer, or FieldChars 0 or too large for the
//                          dialog's nine lines
//   EFI_NOT_FOUND          no popup service, or its texts are missing
//   EFI_OUT_OF_RESOURCES   no memory for the dialog
// otherwise the status of the service's ReadString; the field changes only
// on EFI_SUCCESS.
EFI_STATUS EditTextPopup(CHAR16 *Buffer, UINT16 FieldChars, const CHAR16 *Prompt, BOOLEAN ShowClearHint);
