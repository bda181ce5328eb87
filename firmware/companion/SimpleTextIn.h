// EFI_SIMPLE_TEXT_INPUT_PROTOCOL (UEFI 2.9, section 12.3): the console's
// keys, which the companion's dialogs read.
#pragma once

#include "platform/UefiSpec.h"

// Backspace and Enter arrive in UnicodeChar; Escape arrives in ScanCode with UnicodeChar 0.
struct EFI_INPUT_KEY {
  UINT16 ScanCode;
  CHAR16 UnicodeChar;
};
static_assert(sizeof(EFI_INPUT_KEY) == 4);

#define SCAN_ESC 0x0017
#define CHAR_BACKSPACE 0x0008
#define CHAR_CARRIAGE_RETURN 0x000D

// The member order is the firmware's binary layout. With 8-byte pointers the two functions put
// WaitForKey at offset 16, which the assertion below checks.
struct EFI_SIMPLE_TEXT_INPUT_PROTOCOL {
  EFI_STATUS(EFIAPI *Reset)(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This, BOOLEAN ExtendedVerification);
  EFI_STATUS(EFIAPI *ReadKeyStroke)(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This, EFI_INPUT_KEY *Key);
  EFI_EVENT WaitForKey;
};
static_assert(OFFSET_OF(EFI_SIMPLE_TEXT_INPUT_PROTOCOL, WaitForKey) == 16);
