// The companion's PasswordDialogProtocol and SetupPopupProtocol: each
// dialog is drawn on the firmware's console (ConOut: a title bar, its
// lines, the input line or the button) and answered from the dialog
// script (DialogScript.h) while it has answers, then from the keys of
// ConIn (printable characters, Backspace, Enter, Esc). A password is
// echoed as asterisks. Escape gives EFI_ABORTED; typed text is handed out
// in a new pool buffer (none when nothing was typed), at most the caller's
// maximum of characters. Every buffer that held typed text is wiped.
// Each dialog is also reported on one line for the tests:
//   COMPANION DIALOG <PASSWORD|LINES|TEXT|MESSAGE> <SCRIPT|KEYS> <ENTER|ESC|TEXT <n>|BAD>
#pragma once

#include "platform/UefiSpec.h"
#include "platform/VendorProtocols.h"

VOID CompanionDialogsInit(EFI_SYSTEM_TABLE *SystemTable);
PASSWORD_DIALOG_PROTOCOL *CompanionPasswordDialog();
SETUP_POPUP_PROTOCOL *CompanionSetupPopup();
