// HII strings and package lists: the language in which a string is read,
// reading a string by id, writing a string in every language of a package
// list, the prompts of the strings-only package list, and the package lists
// of the HII Database by their GUID.
//
// Nothing here keeps state between calls, but for the lookup cache that a
// caller opens and closes around a run of lookups. Every buffer returned is
// a new pool buffer that the caller owns; on failure no buffer is left
// behind.
// Language lists are ASCII, codes separated by ";".
#pragma once

#include "platform/HiiPackage.h"

// The languages of a package list as the HII String protocol gives them,
// or none.
CHAR8 *ListHiiLanguages(EFI_HII_HANDLE HiiHandle);

// Chooses a language of Supported for the candidates that follow it, in
// order, up to a null pointer. Only the first code of each candidate is
// tried, then cut back at its "-" separators; a supported entry matches
// when it begins with the (cut) code, byte for byte. Empty candidates are
// skipped. Gives a new copy of the whole matching entry, or none.
CHAR8 *PickLanguage(const CHAR8 *Supported, ...);

// The string Id of a package list in Language (ASCII, or none), else in
// the platform language, else in the list's first language; or none.
CHAR16 *FetchHiiString(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId, const CHAR8 *Language);

// As FetchHiiString without a language, then once more in "en-US" for a
// string that the chosen language does not define.
CHAR16 *FetchHiiStringWithFallback(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId);

// A string of the strings-only package list, looked up anew on every call.
CHAR16 *FetchSetupString(EFI_STRING_ID StringId);

// Writes Text as string StringId in every language of the package list but
// the "x-UEFI" keyword ones; StringId 0 creates a new string in the first
// language and uses its id for the others. Gives the id, or 0 when a write
// failed or no language took the text (languages before a failed one keep
// the new text).
EFI_STRING_ID StoreHiiString(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId, const CHAR16 *Text);

// Puts a new zeroed buffer of Size bytes into the empty slot *Slot.
//   EFI_INVALID_PARAMETER  no slot, a slot that holds a buffer, or Size 0
//   EFI_OUT_OF_RESOURCES   the pool has no room
EFI_STATUS AllocIntoEmptySlot(VOID **Slot, UINTN Size);

template <typename T>
inline EFI_STATUS AllocIntoEmptySlot(T **Slot, UINTN Size) {
  return AllocIntoEmptySlot(reinterpret_cast<VOID **>(Slot), Size);
}

// The package list behind HiiHandle exported into a new pool buffer
// (*List, the caller's to free) of *Size bytes: never more than the buffer
// holds, whatever the database reports on filling it. On failure *List is
// null and *Size 0.
//   EFI_NOT_FOUND          the database asked for no buffer
//   EFI_OUT_OF_RESOURCES   the pool has no room
//   or the database's own error
EFI_STATUS ExportPackageList(EFI_HII_HANDLE HiiHandle, EFI_HII_PACKAGE_LIST_HEADER **List, UINTN *Size);

// The GUID of the package list behind HiiHandle, from its export.
EFI_STATUS PackageListGuidOf(EFI_HII_HANDLE HiiHandle, EFI_GUID *PackageListGuid);

// The handles of the package lists whose GUID is PackageListGuid, or of
// every package list when it is none, in the database's order and followed
// by a null entry; none when there is no such list. Every call lists the
// database and exports every list anew, unless the lookup cache is open.
EFI_HII_HANDLE *FindHiiHandles(const EFI_GUID *PackageListGuid);

// The lookup cache, for a run of lookups over a database whose package
// lists do not come or go meanwhile (strings may change; GUIDs cannot):
// between Begin and End, FindHiiHandles reads the handles and each list's
// GUID once, at its first call, and answers every later call from that
// reading, with the same results. Pairs may nest; the cache is dropped at
// the outermost End.
VOID HiiHandleCacheBegin(VOID);
VOID HiiHandleCacheEnd(VOID);
