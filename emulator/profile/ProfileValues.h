// The kinds of value that a profile's fields hold, each read from the
// text after "field =". Every reader gives false and a reason that names
// the offending text when the value is not of its kind or out of range.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/UefiSpec.h"

namespace emu::profile {

std::string_view Trim(std::string_view Text);

// The line without its comment: '#' outside a quoted text.
std::string_view WithoutComment(std::string_view Text);

// Decimal, or hexadecimal after 0x; at most Max.
bool ReadNumber(std::string_view Text, UINT64 Max, UINT64 *Value, std::string *Reason);

// yes or no.
bool ReadYesNo(std::string_view Text, bool *Value, std::string *Reason);

// Bytes as pairs of hex digits, separated by spaces: "00 1F a0".
bool ReadHexBytes(std::string_view Text, std::vector<UINT8> *Bytes, std::string *Reason);

// Numbers separated by spaces, each at most Max.
bool ReadNumberList(std::string_view Text, UINT64 Max, std::vector<UINT64> *Values, std::string *Reason);

// A GUID in registry form (8-4-4-4-12 hex digits), or one of the names
// global (EFI global variables), setup and factory (the Setup variable
// stores' vendor GUIDs).
bool ReadGuid(std::string_view Text, EFI_GUID *Guid, std::string *Reason);

// Variable attributes: NV, BS and RT joined by '+'. BS is required, as
// the variable must be readable during boot.
bool ReadAttributes(std::string_view Text, UINT32 *Attributes, std::string *Reason);

// A double-quoted text, with \" and \\ as the only escapes; the UTF-8
// between the quotes.
bool ReadQuoted(std::string_view Text, std::string *Utf8, std::string *Reason);

// UTF-8 as UCS-2: characters of the Basic Multilingual Plane only.
bool ReadUcs2(std::string_view Utf8, std::u16string *Text, std::string *Reason);

// "YYYY-MM-DD HH:MM:SS", a valid date and time of day; no time zone.
bool ReadTime(std::string_view Text, EFI_TIME *Time, std::string *Reason);

}  // namespace emu::profile
