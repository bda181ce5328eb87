// Package lists of the HII Database by GUID: the GUID behind a handle, and
// the handles of every list with a given GUID.
#include "lib/DriverBindings.h"
#include "lib/HiiStrings.h"
#include "lib/Memory.h"
#include "lib/Pool.h"

// An export shorter than a package list header holds no GUID to copy; it
// is refused rather than read past.
EFI_STATUS PackageListGuidOf(EFI_HII_HANDLE HiiHandle, EFI_GUID *PackageListGuid) {
  if (PackageListGuid == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN Size = 0;
  EFI_STATUS Status = gHiiDatabase->ExportPackageLists(gHiiDatabase, HiiHandle, &Size, NULL);
  if (Status != EFI_BUFFER_TOO_SMALL) {
    return Status;
  }
  if (Size < sizeof(EFI_HII_PACKAGE_LIST_HEADER)) {
    return EFI_BAD_BUFFER_SIZE;
  }
  EFI_HII_PACKAGE_LIST_HEADER *List = (EFI_HII_PACKAGE_LIST_HEADER *)PoolAlloc(Size);
  if (List == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  Status = gHiiDatabase->ExportPackageLists(gHiiDatabase, HiiHandle, &Size, List);
  if (!EFI_ERROR(Status)) {
    MemMove(PackageListGuid, &List->PackageListGuid, sizeof(EFI_GUID));
    Status = EFI_SUCCESS;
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

static BOOLEAN HasPackageListGuid(EFI_HII_HANDLE HiiHandle, const EFI_GUID *PackageListGuid) {
  EFI_GUID Guid;
  return !EFI_ERROR(PackageListGuidOf(HiiHandle, &Guid)) && GuidEquals(Guid, *PackageListGuid);
}

EFI_HII_HANDLE *FindHiiHandles(const EFI_GUID *PackageListGuid) {
  UINTN Count = 0;
  EFI_HII_HANDLE *Handles = ListAllHandles(&Count);
  if (Handles == NULL || PackageListGuid == NULL) {
    return Handles;
  }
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
