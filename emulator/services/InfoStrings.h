// InfoStringProtocol's work: an information item's text written into the
// Setup string that shows it, in every language of that string's package
// list. The Setup driver's SetupStringLookupProtocol says which string
// shows the item; the HII String protocol holds the texts.
//
// Freestanding: the OVMF companion installs InfoStringProtocol over it.
#pragma once

#include "platform/HiiString.h"
#include "platform/SetupProtocols.h"

// The room for a package list's language codes (";"-separated, ASCII).
#define INFO_STRING_LANGUAGES_MAX 512

// Writes Text for ItemId. EFI_NOT_READY without the lookup protocol,
// EFI_NOT_FOUND when it knows no string for the item or no language takes
// the string (a language whose package skips the id is passed over), the
// first other SetString failure as it comes, EFI_SUCCESS once one language
// holds the text. Keyword languages ("x-UEFI...") are left alone.
EFI_STATUS StoreInfoString(const SETUP_STRING_LOOKUP_PROTOCOL *Lookup, const EFI_HII_STRING_PROTOCOL *Strings,
                           UINT32 ItemId, const CHAR16 *Text);
