// RegisterPackageList: one package list header, the packages of each block
// without the block's Length word, and the end package.
#include "lib/HiiPackageList.h"

#include "lib/DriverBindings.h"
#include "lib/Memory.h"
#include "lib/Pool.h"

// A package header with no body: a 24-bit little-endian length of 4, which counts only these four
// bytes, then the type.
static const UINT8 EndPackage[4] = {0x04, 0x00, 0x00, EFI_HII_PACKAGE_END};

// Bytes of packages that a block holds: its Length less the Length word.
static UINT32 BlockPayload(const UINT8 *Block) {
  UINT32 Length = (UINT32)Block[0] | ((UINT32)Block[1] << 8) | ((UINT32)Block[2] << 16) |
                  ((UINT32)Block[3] << 24);
  // Length counts its own four bytes, so it must be at least 4; a Length of 24 leaves 20 bytes of
  // packages.
  return Length - 4;
}

EFI_HII_HANDLE RegisterPackageList(const EFI_GUID *PackageListGuid, EFI_HANDLE DriverHandle, ...) {
  VA_LIST Blocks;
  UINT32 Total = 0;
  // The arguments are walked twice, here to size the buffer and again to fill it, so each pass
  // needs its own VA_START.
  VA_START(Blocks, DriverHandle);
  for (const UINT8 *Block = VA_ARG(Blocks, const UINT8 *); Block != NULL;
       Block = VA_ARG(Blocks, const UINT8 *)) {
    Total += BlockPayload(Block);
  }
  VA_END(Blocks);
  // Reached with no blocks, or with blocks that hold only their Length word.
  if (Total == 0) {
    return NULL;
  }

  // With 100 bytes of packages this is 100 + 20 + 4 = 124, the value PackageLength must carry.
  UINT32 Size = Total + sizeof(EFI_HII_PACKAGE_LIST_HEADER) + sizeof(EndPackage);
  UINT8 *List = (UINT8 *)PoolAllocZeroed(Size);
  if (List == NULL) {
    return NULL;
  }
  EFI_HII_PACKAGE_LIST_HEADER *Header = (EFI_HII_PACKAGE_LIST_HEADER *)List;
  MemMove(&Header->PackageListGuid, PackageListGuid, sizeof(EFI_GUID));
  Header->PackageLength = Size;

  UINT8 *Cursor = List + sizeof(EFI_HII_PACKAGE_LIST_HEADER);
  VA_START(Blocks, DriverHandle);
  for (const UINT8 *Block = VA_ARG(Blocks, const UINT8 *); Block != NULL;
       Block = VA_ARG(Blocks, const UINT8 *)) {
    MemMove(Cursor, Block + 4, BlockPayload(Block));
    Cursor += BlockPayload(Block);
  }
  VA_END(Blocks);
  MemMove(Cursor, EndPackage, sizeof(EndPackage));

  EFI_HII_HANDLE HiiHandle = NULL;
  EFI_STATUS Status = gHiiDatabase->NewPackageList(gHiiDatabase, Header, DriverHandle, &HiiHandle);
  // The database keeps its own copy of the list, so the buffer is freed whether or not
  // registration succeeded.
  PoolFreeAndClear((VOID **)&List);
  return EFI_ERROR(Status) ? NULL : HiiHandle;
}
