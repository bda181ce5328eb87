// What SetupOpen.efi reports before it opens the form sets, for the tests
// that read the browser's screens over the serial console:
//
//   SETUP-OPEN MODE <columns> <rows>      the console mode the browser draws in
//   SETUP-OPEN VAR <name> <GUID> <attributes> <size> <hex bytes>
//                                         one per store of the four form sets
//                                         that has a variable
//   SETUP-OPEN VARS <stores> <with a variable>
#pragma once

#include "platform/UefiSpec.h"

// Sets the console's text mode with the most rows (of equal rows, the
// widest): the browser then shows as much of a long form as it can. Prints
// the MODE line with the mode in use afterwards.
void ChooseTallestConsoleMode(EFI_SYSTEM_TABLE *SystemTable);

// Prints the VAR lines and the VARS line; SETUP-OPEN FAIL STORES <status>
// when the stores could not be read.
void PrintStoreVariables(EFI_SYSTEM_TABLE *SystemTable);
