// The list of the variable stores that "Save Custom Defaults" copies: every
// EFI_IFR_VARSTORE declared by the forms of any package list in the HII
// database, each once by (Name, Guid).
#pragma once

#include "platform/UefiBaseType.h"

struct SETUP_LIST_ENTRY {
  SETUP_LIST_ENTRY *ForwardLink;
  SETUP_LIST_ENTRY *BackLink;
};
static_assert(sizeof(SETUP_LIST_ENTRY) == 16);

#define VARIABLE_STORE_ENTRY_SIGNATURE 0x47545356ull  // "VSTG"

struct VARIABLE_STORE_ENTRY {
  UINT64 Signature;
  SETUP_LIST_ENTRY Link;
  EFI_GUID Guid;
  CHAR16 *Name;  // pool copy
  UINT16 Size;   // from the first declaration met
};
static_assert(OFFSET_OF(VARIABLE_STORE_ENTRY, Link) == 8);
static_assert(OFFSET_OF(VARIABLE_STORE_ENTRY, Guid) == 24);
static_assert(OFFSET_OF(VARIABLE_STORE_ENTRY, Name) == 40);
static_assert(OFFSET_OF(VARIABLE_STORE_ENTRY, Size) == 48);

// The entry whose Link is Entry.
inline VARIABLE_STORE_ENTRY *VariableStoreOfLink(SETUP_LIST_ENTRY *Entry) {
  return (VARIABLE_STORE_ENTRY *)((UINT8 *)Entry - OFFSET_OF(VARIABLE_STORE_ENTRY, Link));
}

// A new circular list head (pool) holding the stores of every package list,
// in the order met; empty when nothing is found, null only when the head
// cannot be allocated.
SETUP_LIST_ENTRY *CollectVariableStores(VOID);

// Frees every entry, its name and the head.
VOID FreeVariableStores(SETUP_LIST_ENTRY *Head);
