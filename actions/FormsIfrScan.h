// Reading the variable stores that a package list's forms declare: the
// forms IFR taken out of an exported package list, and a flat pass over
// its opcodes that collects the EFI_IFR_VARSTORE stores.
//
// The package lists come from other components as well as from this
// driver, so every read is bounded: a package or opcode whose length is 0,
// runs past its package or list, or is too short for the fields read from
// it ends the walk there, and nothing outside the exported buffer is read.
#pragma once

#include "platform/HiiPackage.h"

// One store the scan collected.
struct SCANNED_VARIABLE_STORE {
  EFI_VARSTORE_ID VarStoreId;
  EFI_GUID Guid;
  UINT16 Size;
  CHAR16 *Name;  // pool copy, widened from the IFR's ASCII name
};

// What is known of one package list while it is examined.
struct FORMS_IFR_SCAN {
  UINT8 *Ifr;  // pool copy of the forms package from its EFI_IFR_FORM_SET on
  UINTN IfrSize;
  SCANNED_VARIABLE_STORE *Stores;  // pool array, in declaration order
  UINTN StoreCount;
  UINTN StoreCapacity;
  // The current question: its store, if it is bound to one collected.
  BOOLEAN HasQuestion;
  SCANNED_VARIABLE_STORE *QuestionStore;
};

// Exports the package list of HiiHandle and hands back a pool copy of the
// first forms package that holds an EFI_IFR_FORM_SET opcode, from that
// opcode to the end of the package. EFI_NOT_FOUND when there is none (or
// the walk ends at a malformed package first); the export's failure
// otherwise. The export buffer is freed in every case.
EFI_STATUS ExportFormsIfr(EFI_HII_HANDLE HiiHandle, UINTN *Size, UINT8 **Buffer);

// Collects the EFI_IFR_VARSTORE stores of Scan->Ifr into Scan->Stores.
//   EFI_SUCCESS            the whole IFR was read
//   EFI_INVALID_PARAMETER  an option with no bound question, or a default
//                          with no question, ended the scan
//   EFI_VOLUME_CORRUPTED   a malformed opcode ended it
//   EFI_OUT_OF_RESOURCES   memory ran out
// Stores collected before an early end stay in Scan.
EFI_STATUS ScanFormsIfr(FORMS_IFR_SCAN *Scan);

// Frees everything Scan holds and zeroes it.
VOID FreeFormsIfrScan(FORMS_IFR_SCAN *Scan);
