// The request records handed to the platform's defaults service
// (SetupDefaultsProtocol), and the one call through which every action
// reaches it.
#pragma once

#include "platform/VendorProtocols.h"

// The four requests, one per action, and the credential they all point to.
extern DEFAULTS_REQUEST ApplyFactoryDefaultsRequest;
extern DEFAULTS_REQUEST ApplyCustomDefaultsRequest;
extern DEFAULTS_REQUEST SaveCustomDefaultsRequest;
extern DEFAULTS_REQUEST RestoreSecurityDefaultsRequest;
extern DEFAULTS_CREDENTIAL DefaultsCredential;

// Rewrites Request as kind 1 pointing at the shared credential, and the
// credential as kind 4 holding the address of Password (0 for none).
VOID InitDefaultsRequest(DEFAULTS_REQUEST *Request, const CHAR16 *Password);

// The members of SetupDefaultsProtocol, by the action that calls them.
enum SETUP_DEFAULTS_ACTION {
  SetupDefaultsApplyFactory,
  SetupDefaultsApplyCustom,
  SetupDefaultsSaveCustom,
  SetupDefaultsRestoreSecurity,
};

// Locates SetupDefaultsProtocol (at every use), builds the action's
// request around Password (or none) and calls the action's member. Once
// the member has returned, the credential no longer holds the password's
// address, so nothing points at a buffer the caller is about to wipe and
// free. Returns the LocateProtocol status when the service is absent,
// otherwise the member's status.
EFI_STATUS RequestSetupDefaults(SETUP_DEFAULTS_ACTION Action, const CHAR16 *Password);
