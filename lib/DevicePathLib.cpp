// Device-path operations. Node lengths are read byte by byte, so paths may
// sit at any alignment.
#include "lib/DevicePathLib.h"

#include "lib/DriverBindings.h"
#include "lib/Memory.h"
#include "lib/Pool.h"

namespace {

constexpr UINTN EndNodeSize = sizeof(EFI_DEVICE_PATH_PROTOCOL);
static_assert(sizeof(EndDevicePathTemplate) == 4);

// The end-of-entire-path node of a valid path, or null when the path is
// null or invalid.
const UINT8 *FindEndNode(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  if (Path == NULL) {
    return NULL;
  }
  const UINT8 *Cursor = reinterpret_cast<const UINT8 *>(Path);
  for (;;) {
    const auto *Node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Cursor);
    UINT16 Length = DevicePathNodeLength(Node);
    if (IsDevicePathEndEntire(Node)) {
      return Length == EndNodeSize ? Cursor : NULL;
    }
    if (Length < EndNodeSize) {
      return NULL;
    }
    Cursor += Length;
  }
}

// A pool copy of a valid path; null for an invalid one (its size is 0) or
// when the allocation fails.
EFI_DEVICE_PATH_PROTOCOL *DuplicatePath(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  UINTN Size = DevicePathSize(Path);
  if (Size == 0) {
    return NULL;
  }
  return static_cast<EFI_DEVICE_PATH_PROTOCOL *>(PoolAllocCopy(Size, Path));
}

}  // namespace

// A null path is answered with FALSE instead of being read.
BOOLEAN DevicePathIsValid(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  return FindEndNode(Path) != NULL ? TRUE : FALSE;
}

UINTN DevicePathSize(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  const UINT8 *End = FindEndNode(Path);
  if (End == NULL) {
    return 0;
  }
  return (UINTN)(End - reinterpret_cast<const UINT8 *>(Path)) + EndNodeSize;
}

EFI_DEVICE_PATH_PROTOCOL *DevicePathAppend(const EFI_DEVICE_PATH_PROTOCOL *First,
                                           const EFI_DEVICE_PATH_PROTOCOL *Second) {
  if (First == NULL) {
    return DuplicatePath(Second != NULL ? Second : &EndDevicePathTemplate);
  }
  if (Second == NULL) {
    return DuplicatePath(First);
  }
  UINTN FirstSize = DevicePathSize(First);
  UINTN SecondSize = DevicePathSize(Second);
  if (FirstSize == 0 || SecondSize == 0) {
    return NULL;
  }
  UINTN FirstBody = FirstSize - EndNodeSize;
  UINT8 *Joined = static_cast<UINT8 *>(PoolAlloc(FirstBody + SecondSize));
  if (Joined == NULL) {
    return NULL;
  }
  MemMove(Joined, First, FirstBody);
  MemMove(Joined + FirstBody, Second, SecondSize);
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Joined);
}

EFI_DEVICE_PATH_PROTOCOL *DevicePathAppendNode(const EFI_DEVICE_PATH_PROTOCOL *Path,
                                               const EFI_DEVICE_PATH_PROTOCOL *Node) {
  if (Node == NULL) {
    return DuplicatePath(Path != NULL ? Path : &EndDevicePathTemplate);
  }
  UINTN NodeLength = DevicePathNodeLength(Node);
  if (NodeLength < EndNodeSize) {
    return NULL;
  }
  // The node alone, closed by an end node, is a path that can be appended.
  UINT8 *Single = static_cast<UINT8 *>(PoolAlloc(NodeLength + EndNodeSize));
  if (Single == NULL) {
    return NULL;
  }
  MemMove(Single, Node, NodeLength);
  MemMove(Single + NodeLength, &EndDevicePathTemplate, EndNodeSize);
  EFI_DEVICE_PATH_PROTOCOL *Joined =
      DevicePathAppend(Path, reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Single));
  PoolFreeAndClear(&Single);
  return Joined;
}

EFI_DEVICE_PATH_PROTOCOL *DevicePathOfHandle(EFI_HANDLE Handle) {
  VOID *Interface = NULL;
  EFI_STATUS Status = gBS->HandleProtocol(Handle, &gEfiDevicePathProtocolGuid, &Interface);
  if (EFI_ERROR(Status)) {
    return NULL;
  }
  return static_cast<EFI_DEVICE_PATH_PROTOCOL *>(Interface);
}
