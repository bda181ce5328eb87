// Text output of the firmware test applications on the console of the
// system table (under QEMU without a display, the serial port). Each line
// that a test reads is printed as one line of words and numbers.
#pragma once

#include "platform/UefiSpec.h"

void ConsoleBind(EFI_SYSTEM_TABLE *SystemTable);
void ConsolePrint(const CHAR16 *Text);
void ConsolePrintHex(UINT64 Value);      // 0x followed by upper-case digits
void ConsolePrintDecimal(UINT64 Value);
void ConsolePrintGuid(const EFI_GUID &Guid);  // 8-4-4-4-12 upper-case digits
void ConsoleNewLine();
void ConsolePrintHexBytes(const UINT8 *Bytes, UINTN Count);  // two upper-case digits a byte, no gaps

// The words of a variable after a line's tag: "NAME GUID 0xATTRIBUTES SIZE
// HEXBYTES", or "NAME GUID NONE" when Bytes is NULL (it could not be read).
void ConsolePrintVariable(const CHAR16 *Name, const EFI_GUID &Guid, UINT32 Attributes, UINTN Size,
                          const UINT8 *Bytes);
