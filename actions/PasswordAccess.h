// What the password actions and the administrator check share: the
// platform's password service and dialog, the lookup of a stored
// password, typed passwords and their wiping, and the presence
// notification.
#pragma once

#include "platform/VendorProtocols.h"

#define PASSWORD_RECORD_SIZE 188
#define PASSWORD_MAX_TYPED_CHARS 32

inline constexpr CHAR16 AdminPasswordName[] = u"AdminPW";
inline constexpr CHAR16 PowerOnPasswordName[] = u"PowerOnPW";

// String ids shared by the password dialogs and boxes.
#define STRING_ID_ADMIN_PASSWORD_TITLE 979
#define STRING_ID_ENTER_ADMIN_PASSWORD 985
#define STRING_ID_INVALID_PASSWORD 992

// A password as the user typed it: a pool buffer of Length characters (or
// none), which WipeTypedPassword zeroes over all of them and frees.
struct TYPED_PASSWORD {
  CHAR16 *Text;
  UINT16 Length;
};

// Locates the password service and then the password dialog (at every
// use); the first failing LocateProtocol status, with both left null.
EFI_STATUS LocatePasswordProtocols(PASSWORD_SERVICE_PROTOCOL **Service, PASSWORD_DIALOG_PROTOCOL **Dialog);

// LookupPassword of Name into a zeroed record: its status, the count and
// the handle from the record's first 8 bytes.
EFI_STATUS LookupStoredPassword(PASSWORD_SERVICE_PROTOCOL *Service, const CHAR16 *Name, UINT64 *Handle,
                                UINTN *Count);

// Reads one masked entry of at most 32 characters under Title with the
// prompt PromptId. The entry holds what the dialog gave, also on failure,
// so that the caller wipes it on every path.
EFI_STATUS ReadTypedPassword(PASSWORD_DIALOG_PROTOCOL *Dialog, const CHAR16 *Title, EFI_STRING_ID PromptId,
                             TYPED_PASSWORD *Entry);

// TRUE when nothing was typed.
BOOLEAN TypedPasswordIsEmpty(const TYPED_PASSWORD *Entry);

// Zeroes the entry's Length characters (two bytes each), frees the buffer
// and empties the entry; harmless on an empty one.
VOID WipeTypedPassword(TYPED_PASSWORD *Entry);

// Tells the platform's presence listener, when there is one, that the
// password Name now exists (Present) or no longer does.
VOID NotifyPasswordPresence(const CHAR16 *Name, BOOLEAN Present);
