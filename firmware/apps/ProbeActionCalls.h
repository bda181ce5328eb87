// What the action probes (ProbeActions.cpp) do with the running firmware:
// call a form set's Config Access Callback as the notebook's own browser
// does, give the companion's dialogs their script, save a store through
// the Config Routing, keep the probe's phase across restarts, and look
// through every variable.
#pragma once

#include "firmware/companion/SetupFormStores.h"
#include "platform/UefiSpec.h"

VOID ActionsBind(EFI_SYSTEM_TABLE *SystemTable);

// KQ_IsTextModeUefiDriver := Value (the companion writes 1 at every boot).
EFI_STATUS ActionsSetTextMode(UINT8 Value);
// The companion's dialog script (setupsim --answers form); null deletes it.
EFI_STATUS ActionsSetScript(const CHAR8 *Script);

// Callback(EFI_BROWSER_ACTION_CHANGED, QuestionId) of the form set's Config
// Access instance; prints ACTIONS CALLBACK <question id> <status>.
EFI_STATUS ActionsPress(const EFI_GUID &FormSetGuid, UINT16 QuestionId);

// The store's values as the form set's ExtractConfig gives them through
// the Config Routing (the defaults the routing appends cut off), in a pool
// string the caller frees; none on failure (*Status, optional, tells).
CHAR16 *ActionsExtractStore(const EFI_GUID &FormSetGuid, const CHAR16 *Name, const EFI_GUID &Guid, UINT16 Size,
                            EFI_STATUS *Status = NULL);

// ExtractConfig of the whole store through the Config Routing, then
// RouteConfig of its current values (the defaults the routing appends cut
// off), as the browser saves a form. Prints ACTIONS ROUTE <name> <extract
// status> <route status>.
EFI_STATUS ActionsRouteStore(const EFI_GUID &FormSetGuid, const CHAR16 *Name, const EFI_GUID &Guid, UINT16 Size);

// The probe's phase (0 when none is kept) and a record beside it, in a
// non-volatile variable, so that a restart resumes where it left.
struct ACTIONS_PHASE {
  UINT32 Phase;
  UINT16 Offset;  // the custom-defaults probe: the byte it changed ...
  UINT8 Value;    // ... to this value
  UINT8 Reserved;
  EFI_GUID Guid;  // ... of this store
  CHAR16 Name[64];
};
static_assert(sizeof(ACTIONS_PHASE) == 152);
VOID ActionsReadPhase(ACTIONS_PHASE *Phase);
EFI_STATUS ActionsWritePhase(const ACTIONS_PHASE *Phase);  // Phase 0 deletes the variable

// The number of variables whose name or data holds the Size bytes of
// Needle; *Scanned counts the variables looked at.
UINTN ActionsVariablesHolding(const VOID *Needle, UINTN Size, UINTN *Scanned);
// The number of variables named "<store>_CUSTOM_BS".
UINTN ActionsCustomCopies();

// A variable's bytes into Data (Capacity bytes); its size, 0 when absent.
UINTN ActionsReadVariable(const CHAR16 *Name, const EFI_GUID &Guid, VOID *Data, UINTN Capacity, UINT32 *Attributes);
// The wide name of a store record into Name (Capacity characters); FALSE
// when it does not fit.
BOOLEAN ActionsStoreName(const FORM_DEFAULTS_STORE &Store, CHAR16 *Name, UINTN Capacity);
