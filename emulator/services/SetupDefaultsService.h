// The work of the notebook's defaults service (SetupDefaultsProtocol),
// shared by the emulated notebook and the OVMF companion:
//   - the request records it accepts (DEFAULTS_REQUEST of kind 1 pointing
//     at a DEFAULTS_CREDENTIAL of kind 4);
//   - the forms' standard defaults written over the stores' variables;
//   - the set of custom defaults: the "<store>_CUSTOM_BS" copies of this
//     boot gathered into one record, and that record written back.
//
// What a default write touches, chosen so that nothing but settings is
// lost: only the bytes that a question's default sets (the rest of a
// store's variable stays as it is), only stores whose variable exists and
// is non-volatile (volatile ones are the driver's flags, written anew at
// every boot), and never the factory records under gFactoryVariableGuid
// (feature byte, build id, machine-unique data). Custom defaults follow
// the same two exclusions, write the whole saved store, and create a
// store's variable that is missing (NV+BS+RT).
//
// The saved set's bytes: UINT32 count, then per store its GUID, UINT16
// name length in characters, the UCS-2 name, UINT32 data size, the data
// (all little-endian).
//
// Freestanding: variables through the caller's functions, one scratch
// buffer of the caller's for a variable's bytes.
#pragma once

#include "emulator/services/FormDefaults.h"
#include "platform/UefiSpec.h"
#include "platform/VendorProtocols.h"

#define CUSTOM_DEFAULTS_NAME_MAX 128  // characters of a copy's name
#define CUSTOM_DEFAULTS_NEW_ATTRIBUTES \
  (EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS)

struct DEFAULTS_VARIABLES {
  EFI_GET_VARIABLE GetVariable;
  EFI_SET_VARIABLE SetVariable;
  EFI_GET_NEXT_VARIABLE_NAME GetNextVariableName;
  UINT8 *Scratch;  // room for the bytes of the largest store
  UINTN ScratchSize;
};

BOOLEAN DefaultsRequestValid(const DEFAULTS_REQUEST *Request);
// The credential's password of a valid request; null when none came.
const CHAR16 *DefaultsRequestPassword(const DEFAULTS_REQUEST *Request);

// Writes the defaults of Defaults' stores (with FormSet, only the stores
// that form set declares; a store declared twice takes the defaults of
// both, the first one read winning a byte) over the existing variables, as
// above. Defaults' byte room is written (the merge). Returns the number of
// variables written.
UINTN WriteFormDefaultsOverVariables(FORM_DEFAULTS *Defaults, const EFI_GUID *FormSet,
                                     const DEFAULTS_VARIABLES *Access);

// Gathers this boot's copies into the set: every variable "<store>_CUSTOM_BS"
// with exactly EFI_VARIABLE_BOOTSERVICE_ACCESS (the copies the Setup driver
// writes), not under gFactoryVariableGuid, whose store has no variable or a
// non-volatile one. EFI_NOT_FOUND when there is none; EFI_BUFFER_TOO_SMALL
// when Capacity cannot hold them, *SetSize then giving the size needed.
// *Count (optional) counts the stores.
EFI_STATUS CollectCustomDefaults(const DEFAULTS_VARIABLES *Access, UINT8 *Set, UINTN Capacity, UINTN *SetSize,
                                 UINTN *Count);

// Writes a saved set back. EFI_VOLUME_CORRUPTED, nothing written, for
// bytes that break the layout. *Written (optional) counts the variables
// written.
EFI_STATUS ApplyCustomDefaultsSet(const UINT8 *Set, UINTN Size, const DEFAULTS_VARIABLES *Access, UINTN *Written);

// The restore's password rules, through whatever password service the
// platform has. A credential passes when there is no administrator
// password (or no service); otherwise its password must verify.
BOOLEAN DefaultsCredentialAccepted(PASSWORD_SERVICE_PROTOCOL *Service, const CHAR16 *Password);
// Clears "AdminPW" and "PowerOnPW" and completes the change at once: the
// restore ends in a restart, which would drop a clear left pending.
VOID ClearPasswordsForGood(PASSWORD_SERVICE_PROTOCOL *Service);
