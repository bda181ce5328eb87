// The variables of the Setup stores, as a notebook's firmware creates them
// at a first boot: every store that the published forms declare and that
// has no variable yet is written with the forms' standard defaults (zeros
// where no question sets a byte), so that the form browser can read and
// save every form from the start.
//
// The stores come from the forms' defaults reader (FormDefaults.h); one
// read may hold several packages. A store declared by several form sets
// (same name and GUID) is written once, with the size of its first
// declaration and the defaults of all of them: where two set the same
// byte, the first one read wins. A variable that exists already is left as
// it is, whatever its size: what was saved stays. A store whose
// GetVariable answers anything but EFI_NOT_FOUND or EFI_BUFFER_TOO_SMALL
// is left alone too, since nothing can tell whether it exists.
//
// Freestanding: the emulated notebook and the OVMF companion both use it,
// each with its own variable services.
#pragma once

#include "emulator/services/FormDefaults.h"
#include "platform/UefiSpec.h"

struct STORE_VARIABLE_ACCESS {
  EFI_GET_VARIABLE GetVariable;
  EFI_SET_VARIABLE SetVariable;
  UINT32 Attributes;  // of a buffer store's new variable; an EFI store keeps its own
};

// The stores whose variables are volatile on the notebook (boot-service
// and runtime access, no NON_VOLATILE): the flag variables that the Setup
// driver writes at every start and the processor flags of its information
// refresh. Created before the driver has written them, they get these
// attributes, so that a first boot does not make them non-volatile.
#define STORE_VOLATILE_ATTRIBUTES (EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS)
extern const CHAR8 *const SetupVolatileStores[];
extern const UINTN SetupVolatileStoreCount;

// The longest store name taken, in characters; a longer one is skipped
// with EFI_BAD_BUFFER_SIZE.
#define STORE_VARIABLE_NAME_MAX 128

// Creates the missing variables of Defaults' stores. Merges the defaults
// of a store's later declarations into its first record (Defaults'
// byte room is written). Returns EFI_SUCCESS, or the first failure (a
// refused SetVariable, a name too long) after every store has been tried;
// *Created (optional) counts the variables written. EFI_INVALID_PARAMETER
// for a null Defaults or Access.
EFI_STATUS CreateMissingStoreVariables(FORM_DEFAULTS *Defaults, const STORE_VARIABLE_ACCESS *Access, UINTN *Created);

// The merge of a store's declarations, also used by the defaults service
// (SetupDefaultsService.h). With FormSet, only the declarations of that
// form set count. A store is the same when its name and GUID are.
BOOLEAN SameFormStore(const FORM_DEFAULTS_STORE &A, const FORM_DEFAULTS_STORE &B);
// TRUE when an earlier record declares the same store.
BOOLEAN FormStoreDeclaredBefore(const FORM_DEFAULTS *Defaults, UINTN Index, const EFI_GUID *FormSet);
// Takes into record First the defaults of the later declarations that it
// does not set yet (the first one read wins a byte), and their count of
// defaulted questions.
VOID MergeLaterFormDeclarations(FORM_DEFAULTS *Defaults, UINTN First, const EFI_GUID *FormSet);
