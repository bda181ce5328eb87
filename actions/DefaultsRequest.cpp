// The defaults service's request records and the call that uses them.
#include "actions/DefaultsRequest.h"

#include "lib/Memory.h"
#include "lib/Protocol.h"
#include "startup/Setup.h"

// Holds one request record for each defaults action and a single credential shared by them all.
// RequestSetupDefaults picks a table row by action, has InitDefaultsRequest rebuild the record and
// the credential, and calls the protocol member the row names. Because the credential is shared,
// preparing one request replaces the password address seen through every other.
MODULE_STATE DEFAULTS_REQUEST ApplyFactoryDefaultsRequest;
MODULE_STATE DEFAULTS_REQUEST ApplyCustomDefaultsRequest;
MODULE_STATE DEFAULTS_REQUEST SaveCustomDefaultsRequest;
MODULE_STATE DEFAULTS_REQUEST RestoreSecurityDefaultsRequest;
MODULE_STATE DEFAULTS_CREDENTIAL DefaultsCredential;

VOID InitDefaultsRequest(DEFAULTS_REQUEST *Request, const CHAR16 *Password) {
  MemZero(Request, sizeof(*Request));
  Request->Kind = 1;
  Request->Credential = (UINT64)(UINTN)&DefaultsCredential;
  MemZero(&DefaultsCredential, sizeof(DefaultsCredential));
  DefaultsCredential.Kind = 4;
  DefaultsCredential.Password = (UINT64)(UINTN)Password;
}

namespace {

// Each action's request and member, in the order of SETUP_DEFAULTS_ACTION.
struct DEFAULTS_ACTION_ROW {
  DEFAULTS_REQUEST *Request;
  // A pointer to a member that is itself a function pointer, so a row can name a protocol function
  // before the protocol has been located.
  EFI_STATUS(EFIAPI *SETUP_DEFAULTS_PROTOCOL::*Member)(DEFAULTS_REQUEST *Request);
};

const DEFAULTS_ACTION_ROW DefaultsActionRows[] = {
    {&ApplyFactoryDefaultsRequest, &SETUP_DEFAULTS_PROTOCOL::ApplyFactoryDefaults},
    {&ApplyCustomDefaultsRequest, &SETUP_DEFAULTS_PROTOCOL::ApplyCustomDefaults},
    {&SaveCustomDefaultsRequest, &SETUP_DEFAULTS_PROTOCOL::SaveCustomDefaults},
    {&RestoreSecurityDefaultsRequest, &SETUP_DEFAULTS_PROTOCOL::RestoreSecurityDefaults},
};

}  // namespace

EFI_STATUS RequestSetupDefaults(SETUP_DEFAULTS_ACTION Action, const CHAR16 *Password) {
  // The cast to unsigned also turns a negative value into a large one, so this single test covers
  // both ends.
  if ((UINTN)Action >= (sizeof(DefaultsActionRows) / sizeof(DefaultsActionRows[0]))) {
    return EFI_INVALID_PARAMETER;
  }
  SETUP_DEFAULTS_PROTOCOL *Defaults = NULL;
  EFI_STATUS Status = LocateProtocolInterface(&gSetupDefaultsProtocolGuid, &Defaults);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  const DEFAULTS_ACTION_ROW &Row = DefaultsActionRows[Action];
  InitDefaultsRequest(Row.Request, Password);
  Status = (Defaults->*Row.Member)(Row.Request);
  // The request record keeps its pointer to the credential; only the password address inside is
  // cleared.
  DefaultsCredential.Password = 0;
  return Status;
}
