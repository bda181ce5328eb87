// Collecting the variable stores of every package list's forms.
#include "actions/VariableStoreList.h"

#include "actions/FormsIfrScan.h"
#include "lib/HiiStrings.h"
#include "lib/Memory.h"
#include "lib/Pool.h"
#include "lib/Ucs2String.h"

namespace {

// Walks the HII handles, exports and scans the forms of each, and appends to one circular list the
// scanned stores whose name and GUID are not on it yet. An entry owns a pool copy of its name, so
// the scan can be freed before the next handle. FreeVariableStores releases the list that
// CollectVariableStores returns.
BOOLEAN SameName(const CHAR16 *First, const CHAR16 *Second) {
  for (;; First++, Second++) {
    if (*First != *Second) {
      return FALSE;
    }
    if (*First == 0) {
      return TRUE;
    }
  }
}

BOOLEAN IsListed(SETUP_LIST_ENTRY *Head, const SCANNED_VARIABLE_STORE *Store) {
  for (SETUP_LIST_ENTRY *Link = Head->ForwardLink; Link != Head; Link = Link->ForwardLink) {
    const VARIABLE_STORE_ENTRY *Entry = VariableStoreOfLink(Link);
    if (SameName(Entry->Name, Store->Name) && MemCompare(&Entry->Guid, &Store->Guid, sizeof(EFI_GUID)) == 0) {
      return TRUE;
    }
  }
  return FALSE;
}

// Appends a copy of Store; a store that cannot be copied is left out.
VOID Append(SETUP_LIST_ENTRY *Head, const SCANNED_VARIABLE_STORE *Store) {
  VARIABLE_STORE_ENTRY *Entry = (VARIABLE_STORE_ENTRY *)PoolAllocZeroed(sizeof(*Entry));
  if (Entry == NULL) {
    return;
  }
  // The added 1 takes in the terminator: a name of 5 characters copies 6 CHAR16, 12 bytes.
  Entry->Name = (CHAR16 *)PoolAllocCopy((Ucs2Length(Store->Name) + 1) * sizeof(CHAR16), Store->Name);
  if (Entry->Name == NULL) {
    PoolFreeAndClear(&Entry);
    return;
  }
  Entry->Signature = VARIABLE_STORE_ENTRY_SIGNATURE;
  Entry->Guid = Store->Guid;
  Entry->Size = Store->Size;
  // Links the entry in before Head, at the tail, which keeps the order met. In an empty list
  // Head->BackLink is Head itself, so the same steps set both of its links. Head->BackLink changes
  // last because the steps before it need the old tail.
  Entry->Link.ForwardLink = Head;
  Entry->Link.BackLink = Head->BackLink;
  Head->BackLink->ForwardLink = &Entry->Link;
  Head->BackLink = &Entry->Link;
}

VOID AddStoresOf(SETUP_LIST_ENTRY *Head, EFI_HII_HANDLE HiiHandle) {
  FORMS_IFR_SCAN Scan = {};
  if (EFI_ERROR(ExportFormsIfr(HiiHandle, &Scan.IfrSize, &Scan.Ifr))) {
    return;
  }
  ScanFormsIfr(&Scan);  // what it collected before an early end still counts
  for (UINTN Index = 0; Index < Scan.StoreCount; Index++) {
    if (!IsListed(Head, &Scan.Stores[Index])) {
      Append(Head, &Scan.Stores[Index]);
    }
  }
  FreeFormsIfrScan(&Scan);
}

}  // namespace

SETUP_LIST_ENTRY *CollectVariableStores(VOID) {
  SETUP_LIST_ENTRY *Head = (SETUP_LIST_ENTRY *)PoolAlloc(sizeof(*Head));
  if (Head == NULL) {
    return NULL;
  }
  // A head that points at itself is the empty list, and walks end when they come back to it.
  Head->ForwardLink = Head;
  Head->BackLink = Head;
  EFI_HII_HANDLE *Handles = FindHiiHandles(NULL);
  if (Handles == NULL) {
    return Head;
  }
  for (UINTN Index = 0; Handles[Index] != NULL; Index++) {
    AddStoresOf(Head, Handles[Index]);
  }
  PoolFreeAndClear(&Handles);
  return Head;
}

VOID FreeVariableStores(SETUP_LIST_ENTRY *Head) {
  if (Head == NULL) {
    return;
  }
  while (Head->ForwardLink != Head) {
    SETUP_LIST_ENTRY *Link = Head->ForwardLink;
    // The entry is unlinked before it is freed, because Link lies inside it.
    Head->ForwardLink = Link->ForwardLink;
    Link->ForwardLink->BackLink = Head;
    VARIABLE_STORE_ENTRY *Entry = VariableStoreOfLink(Link);
    PoolFreeAndClear(&Entry->Name);
    PoolFreeAndClear(&Entry);
  }
  PoolFreeAndClear(&Head);
}
