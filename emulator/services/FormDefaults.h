// The standard defaults (default store 0) of the variable stores that a
// form package declares, read straight from its IFR.
//
// For every EFI_IFR_VARSTORE and EFI_IFR_VARSTORE_EFI (the form with a
// size and a name) of the package, in declaration order, the reader gives
// the store's bytes as the forms' defaults make them: zeros where no
// question sets a byte, and for each bound question
//   - an EFI_IFR_DEFAULT of default store 0 in its scope, the first one,
//     with a literal value (numbers, boolean, date, time);
//   - else the first EFI_IFR_ONE_OF_OPTION flagged EFI_IFR_OPTION_DEFAULT
//     (a one-of);
//   - else, for a checkbox, its EFI_IFR_CHECKBOX_DEFAULT flag (1 or 0).
// A question is bound when its store id names a store of the same package
// and it has a width: one-of and numeric from the size bits of their
// flags, a checkbox one byte, a date (4) or time (3) kept in normal
// storage. Ordered lists, strings and passwords set no byte; a value that
// would run past the end of its store is left out. Beside the bytes, the
// reader marks which bytes a default set (Covered), so a caller can tell a
// default 0 from a byte that no question owns.
//
// Every read is bounded by the package: an opcode whose length is below 2,
// runs past the package, or is too short for the fields the reader takes
// from it ends the read with EFI_VOLUME_CORRUPTED, and MalformedAt gives
// its offset in the package. The stores read before it stay, with what
// their questions had set so far.
//
// Nothing is allocated: the caller hands in the room for the store records
// and for their bytes. Several packages may be read into one FORM_DEFAULTS
// one after the other; a store id names a store of its own package only.
// When the room runs out the reader goes on counting: StoresNeeded and
// BytesNeeded then give the room needed, the records filled (StoreCount)
// are the stores read before, and EFI_BUFFER_TOO_SMALL is returned (a
// malformed package still gives EFI_VOLUME_CORRUPTED).
//
// Freestanding, with the driver core's flags: the emulated notebook and
// the OVMF companion both use it.
#pragma once

#include "platform/HiiPackage.h"

#define FORM_STORE_BUFFER 1  // EFI_IFR_VARSTORE
#define FORM_STORE_EFI 2     // EFI_IFR_VARSTORE_EFI

struct FORM_DEFAULTS_STORE {
  UINT8 Kind;  // FORM_STORE_BUFFER or FORM_STORE_EFI
  EFI_VARSTORE_ID VarStoreId;
  EFI_GUID Guid;
  UINT32 Attributes;  // of an EFI store; 0 for a buffer store
  UINT16 Size;
  const CHAR8 *Name;  // ASCII, inside the package, NameLength characters
  UINTN NameLength;
  EFI_GUID FormSetGuid;  // of the form set that declares it
  UINT8 *Defaults;       // Size bytes of the caller's byte room
  UINT8 *Covered;        // Size bytes: 1 where a default set the byte
  UINTN DefaultedQuestions;
};

struct FORM_DEFAULTS {
  FORM_DEFAULTS_STORE *Stores;
  UINTN StoreCapacity;
  UINTN StoreCount;  // records filled
  UINT8 *Bytes;      // room for 2 * Size bytes per store
  UINTN ByteCapacity;
  UINTN BytesUsed;
  UINTN StoresNeeded;  // every store read, with room or without
  UINTN BytesNeeded;
  BOOLEAN OutOfRoom;   // a store found no room; no later one gets a record
  UINTN MalformedAt;   // offset in the last package, after EFI_VOLUME_CORRUPTED
};

// Starts an empty result over the caller's room.
VOID InitFormDefaults(FORM_DEFAULTS *Out, FORM_DEFAULTS_STORE *Stores, UINTN StoreCapacity, UINT8 *Bytes,
                      UINTN ByteCapacity);

// Reads one form package (its header included, PackageSize bytes at most).
// EFI_INVALID_PARAMETER: a null argument, or a package that is not a forms
// package or whose length runs past PackageSize; nothing read.
EFI_STATUS ReadFormDefaults(const UINT8 *Package, UINTN PackageSize, FORM_DEFAULTS *Out);

// Reads every forms package of a package list (header included, ListSize
// bytes at most), in package order. A package header that is cut short,
// of length below 4 or past the list ends the walk: EFI_VOLUME_CORRUPTED.
// Otherwise the first failure of a package is returned, after the rest of
// the list has been read.
EFI_STATUS ReadPackageListDefaults(const UINT8 *List, UINTN ListSize, FORM_DEFAULTS *Out);

// Copies a store's ASCII name into Name as a variable name of at most
// Capacity - 1 characters (a longer one is cut), terminated. Returns the
// name's whole length: a caller that needs it whole refuses 0 and lengths
// of Capacity or more.
UINTN FormStoreWideName(const FORM_DEFAULTS_STORE &Store, CHAR16 *Name, UINTN Capacity);
