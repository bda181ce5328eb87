// Package lists of the HII Database by GUID: the GUID behind a handle, and
// the handles of every list with a given GUID.
#include "lib/DriverBindings.h"
#include "lib/HiiStrings.h"
#include "lib/Memory.h"
#include "lib/Pool.h"

// A database that answers the size query with success has handed out
// nothing: there is no list to read, so the export is not found.
EFI_STATUS ExportPackageList(EFI_HII_HANDLE HiiHandle, EFI_HII_PACKAGE_LIST_HEADER **List, UINTN *Size) {
  *List = NULL;
  *Size = 0;
  UINTN Needed = 0;
  EFI_STATUS Status = gHiiDatabase->ExportPackageLists(gHiiDatabase, HiiHandle, &Needed, NULL);
  if (Status != EFI_BUFFER_TOO_SMALL) {
    return EFI_ERROR(Status) ? Status : EFI_NOT_FOUND;
  }
  EFI_HII_PACKAGE_LIST_HEADER *Export = (EFI_HII_PACKAGE_LIST_HEADER *)PoolAlloc(Needed);
  if (Export == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  UINTN Filled = Needed;
  Status = gHiiDatabase->ExportPackageLists(gHiiDatabase, HiiHandle, &Filled, Export);
  if (EFI_ERROR(Status)) {
    PoolFreeAndClear(&Export);
    return Status;
  }
  *List = Export;
  *Size = Filled < Needed ? Filled : Needed;
  return EFI_SUCCESS;
}

// An export shorter than a package list header holds no GUID to copy; it
// is refused rather than read past.
EFI_STATUS PackageListGuidOf(EFI_HII_HANDLE HiiHandle, EFI_GUID *PackageListGuid) {
  if (PackageListGuid == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_HII_PACKAGE_LIST_HEADER *List = NULL;
  UINTN Size = 0;
  EFI_STATUS Status = ExportPackageList(HiiHandle, &List, &Size);
  if (!EFI_ERROR(Status)) {
    if (Size < sizeof(EFI_HII_PACKAGE_LIST_HEADER)) {
      Status = EFI_BAD_BUFFER_SIZE;
    } else {
      MemMove(PackageListGuid, &List->PackageListGuid, sizeof(EFI_GUID));
    }
  }
  PoolFreeAndClear(&List);
  return Status;
}

// Every handle of the database, followed by a null entry; none on failure.
static EFI_HII_HANDLE *ListAllHandles(UINTN *Count) {
  EFI_HII_HANDLE Scratch[1] = {NULL};
  UINTN Size = 0;
  EFI_STATUS Status = gHiiDatabase->ListPackageLists(gHiiDatabase, EFI_HII_PACKAGE_TYPE_ALL, NULL, &Size, Scratch);
  if (Status != EFI_BUFFER_TOO_SMALL) {
    return NULL;
  }
  EFI_HII_HANDLE *Handles = (EFI_HII_HANDLE *)PoolAllocZeroed(Size + sizeof(EFI_HII_HANDLE));
  if (Handles == NULL) {
    return NULL;
  }
  Status = gHiiDatabase->ListPackageLists(gHiiDatabase, EFI_HII_PACKAGE_TYPE_ALL, NULL, &Size, Handles);
  if (EFI_ERROR(Status)) {
    PoolFreeAndClear(&Handles);
    return NULL;
  }
  *Count = Size / sizeof(EFI_HII_HANDLE);
  return Handles;
}

// ---------------------------------------------------------------------------
// The lookup cache: one listing of the database and one export of each
// list, taken at the first lookup after HiiHandleCacheBegin and dropped by
// HiiHandleCacheEnd. A list whose export fails keeps Known FALSE and
// matches no GUID, as it does without the cache.

struct HII_LIST_GUID {
  EFI_HII_HANDLE Handle;
  EFI_GUID Guid;
  BOOLEAN Known;
};

MODULE_STATE static UINTN CacheDepth;
MODULE_STATE static HII_LIST_GUID *CachedLists;
MODULE_STATE static UINTN CachedCount;

VOID HiiHandleCacheBegin(VOID) {
  CacheDepth++;
}

VOID HiiHandleCacheEnd(VOID) {
  if (CacheDepth > 0 && --CacheDepth == 0) {
    PoolFreeAndClear(&CachedLists);
    CachedCount = 0;
  }
}

// Fills the cache from the listing in Handles (Count entries), which stays
// the caller's; FALSE when the pool has no room for it.
static BOOLEAN FillCache(const EFI_HII_HANDLE *Handles, UINTN Count) {
  CachedLists = (HII_LIST_GUID *)PoolAllocZeroed((Count + 1) * sizeof(HII_LIST_GUID));
  if (CachedLists != NULL) {
    for (UINTN Index = 0; Index < Count; Index++) {
      CachedLists[Index].Handle = Handles[Index];
      CachedLists[Index].Known = !EFI_ERROR(PackageListGuidOf(Handles[Index], &CachedLists[Index].Guid));
    }
    CachedCount = Count;
  }
  return CachedLists != NULL;
}

static EFI_HII_HANDLE *FindCachedHandles(const EFI_GUID *PackageListGuid) {
  EFI_HII_HANDLE *Handles = (EFI_HII_HANDLE *)PoolAllocZeroed((CachedCount + 1) * sizeof(EFI_HII_HANDLE));
  if (Handles == NULL) {
    return NULL;
  }
  UINTN Kept = 0;
  for (UINTN Index = 0; Index < CachedCount; Index++) {
    const HII_LIST_GUID *List = &CachedLists[Index];
    if (PackageListGuid == NULL || (List->Known && GuidEquals(List->Guid, *PackageListGuid))) {
      Handles[Kept++] = List->Handle;
    }
  }
  if (Kept == 0) {
    PoolFreeAndClear(&Handles);
  }
  return Handles;
}

// ---------------------------------------------------------------------------

static BOOLEAN HasPackageListGuid(EFI_HII_HANDLE HiiHandle, const EFI_GUID *PackageListGuid) {
  EFI_GUID Guid;
  return !EFI_ERROR(PackageListGuidOf(HiiHandle, &Guid)) && GuidEquals(Guid, *PackageListGuid);
}

static EFI_HII_HANDLE *KeepMatching(EFI_HII_HANDLE *Handles, UINTN Count, const EFI_GUID *PackageListGuid) {
  UINTN Kept = 0;
  for (UINTN Index = 0; Index < Count; Index++) {
    if (HasPackageListGuid(Handles[Index], PackageListGuid)) {
      Handles[Kept++] = Handles[Index];
    }
  }
  if (Kept == 0) {
    PoolFreeAndClear(&Handles);
    return NULL;
  }
  Handles[Kept] = NULL;
  return Handles;
}

// With the cache open, a failed listing leaves it empty and gives none, as
// the lookup would without it; the next lookup lists anew. A cache that
// finds no room in the pool is done without.
EFI_HII_HANDLE *FindHiiHandles(const EFI_GUID *PackageListGuid) {
  if (CacheDepth > 0 && CachedLists != NULL) {
    return FindCachedHandles(PackageListGuid);
  }
  UINTN Count = 0;
  EFI_HII_HANDLE *Handles = ListAllHandles(&Count);
  if (Handles == NULL) {
    return NULL;
  }
  if (CacheDepth > 0 && FillCache(Handles, Count)) {
    PoolFreeAndClear(&Handles);
    return FindCachedHandles(PackageListGuid);
  }
  return PackageListGuid == NULL ? Handles : KeepMatching(Handles, Count, PackageListGuid);
}
