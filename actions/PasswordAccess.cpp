// The password service, the password dialog and typed passwords.
#include "actions/PasswordAccess.h"

#include "lib/HiiStrings.h"
#include "lib/Memory.h"
#include "lib/Pool.h"
#include "lib/Protocol.h"
#include "startup/Setup.h"

// Handed to every LookupPassword; the service may use it, the driver
// never reads or writes it.
MODULE_STATE static UINT32 PasswordLookupValue;

EFI_STATUS LocatePasswordProtocols(PASSWORD_SERVICE_PROTOCOL **Service, PASSWORD_DIALOG_PROTOCOL **Dialog) {
  *Service = NULL;
  *Dialog = NULL;
  // The results go into locals first, so that a service found without its dialog still leaves both
  // outputs null.
  PASSWORD_SERVICE_PROTOCOL *FoundService = NULL;
  PASSWORD_DIALOG_PROTOCOL *FoundDialog = NULL;
  EFI_STATUS Status = LocateProtocolInterface(&gPasswordServiceProtocolGuid, &FoundService);
  if (!EFI_ERROR(Status)) {
    Status = LocateProtocolInterface(&gPasswordDialogProtocolGuid, &FoundDialog);
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  *Service = FoundService;
  *Dialog = FoundDialog;
  return EFI_SUCCESS;
}

EFI_STATUS LookupStoredPassword(PASSWORD_SERVICE_PROTOCOL *Service, const CHAR16 *Name, UINT64 *Handle,
                                UINTN *Count) {
  UINT8 Record[PASSWORD_RECORD_SIZE];
  MemZero(Record, sizeof(Record));
  // Passed by address, the size tells the service the record's capacity of 188 bytes.
  UINTN RecordSize = sizeof(Record);
  *Count = 0;
  EFI_STATUS Status = Service->LookupPassword(Name, &PasswordLookupValue, &RecordSize, Record, Count);
  // The copy is made whatever the status; if the service wrote nothing, the handle is 0 from the
  // zeroed record. Callers must therefore check status and count before using it.
  MemMove(Handle, Record, sizeof(*Handle));
  return Status;
}

EFI_STATUS ReadTypedPassword(PASSWORD_DIALOG_PROTOCOL *Dialog, const CHAR16 *Title, EFI_STRING_ID PromptId,
                             TYPED_PASSWORD *Entry) {
  // Emptied before the dialog runs, so that the caller can wipe the entry even if the dialog fails
  // without writing to it.
  Entry->Text = NULL;
  Entry->Length = 0;
  CHAR16 *Prompt = FetchHiiStringWithFallback(SetupStringsHiiHandle, PromptId);
  const CHAR16 *Prompts[1] = {Prompt};
  EFI_STATUS Status =
      Dialog->ReadPassword(Title, 1, Prompts, TRUE, PASSWORD_MAX_TYPED_CHARS, &Entry->Length, &Entry->Text);
  // Prompts only borrows this string, so it is freed after the dialog has returned.
  PoolFreeAndClear(&Prompt);
  return Status;
}

BOOLEAN TypedPasswordIsEmpty(const TYPED_PASSWORD *Entry) { return Entry->Text == NULL || Entry->Length == 0; }

VOID WipeTypedPassword(TYPED_PASSWORD *Entry) {
  if (Entry->Text != NULL) {
    // Zeroing has to come before the free and while Length still holds the count: 8 characters
    // clear 16 bytes.
    MemZero(Entry->Text, (UINTN)Entry->Length * sizeof(CHAR16));
    PoolFreeAndClear(&Entry->Text);
  }
  Entry->Length = 0;
}

VOID NotifyPasswordPresence(const CHAR16 *Name, BOOLEAN Present) {
  PASSWORD_PRESENCE_NOTIFY_PROTOCOL *Notify =
      (PASSWORD_PRESENCE_NOTIFY_PROTOCOL *)LocateInterface(&gPasswordPresenceNotifyProtocolGuid);
  // The listener is optional; without one the change goes unannounced and the caller is not told.
  if (Notify != NULL) {
    Notify->PasswordPresenceChanged(Name, Present);
  }
}
