// Security options and the administrator check: finishing the password
// changes of a Setup visit at the platform's password service, and the
// administrator password check that guards the security-defaults restore.
#pragma once

#include "platform/UefiBaseType.h"

// Ends the password changes made since the last save at the password
// service, keeping them when Keep is TRUE and dropping them when it is
// FALSE. When that turns the platform's security state byte from 1 to 0,
// the form browser's copy of KQ_SecurityOptions is reloaded from the
// variable store. Does nothing without the password service.
VOID UpdateSecurityOptions(BOOLEAN Keep);

// The one-byte setup variable SmcInProgress into *Value: its byte, or 0
// when it is absent; other statuses leave *Value alone. Returns the
// GetVariable status.
EFI_STATUS ReadSmcInProgress(UINT8 *Value);

// Locates AudioAlertProtocol and reads KQ_AudioAlert, once each for the
// rest of the boot; a failure is returned and retried at the next call.
EFI_STATUS PrepareAudioAlert();

// Asks for the administrator password, when one is set, and verifies it:
// TRUE when the guarded action may go on. SmcInProgress non-zero, or no
// administrator password, passes without a prompt; no password service
// or dialog, escape, a dialog failure or a wrong password fails (all but
// escape and the missing protocols with the "Invalid Password" box). With
// audio alerts on, a verification is followed by the accepted or refused
// signal. The typed password, if any, is handed to the caller in
// *Password with its length in bytes; the caller wipes and frees it.
BOOLEAN AdminPasswordCheck(CHAR16 **Password, UINT16 *LengthBytes);

// The administrator check, then the pending password changes dropped and
// the security settings restored to their factory defaults through the
// defaults service. TRUE when the service restored them. The typed
// password is wiped and freed before the return.
BOOLEAN AdminCheckedSecurityRestore();
