// Device-path operations: checking, measuring and joining paths of UEFI
// nodes, and finding the path of a handle.
//
// A path is a sequence of nodes, each with a 4-byte header (Type, SubType,
// Length counting header and data), and ends with the end-of-entire-path
// node 7F FF 04 00. An end-of-instance node counts as an ordinary node.
#pragma once

#include "platform/DevicePath.h"

// The path that holds only the end-of-entire-path node.
inline constexpr EFI_DEVICE_PATH_PROTOCOL EndDevicePathTemplate = {
    END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {4, 0}};

// TRUE when every node before the end node has a Length of at least 4 and
// the end node's Length is exactly 4; FALSE for a null Path.
BOOLEAN DevicePathIsValid(const EFI_DEVICE_PATH_PROTOCOL *Path);

// The size in bytes through the end node; 0 for a null or invalid path.
UINTN DevicePathSize(const EFI_DEVICE_PATH_PROTOCOL *Path);

// A new pool path holding First without its end node followed by Second.
// A null First or Second stands for the empty path; null when a path given
// is invalid or the allocation fails.
EFI_DEVICE_PATH_PROTOCOL *DevicePathAppend(const EFI_DEVICE_PATH_PROTOCOL *First,
                                           const EFI_DEVICE_PATH_PROTOCOL *Second);

// A new pool path holding Path with the single node Node added at its end.
// Null when Node's Length is below 4, Path is invalid or the allocation
// fails.
EFI_DEVICE_PATH_PROTOCOL *DevicePathAppendNode(const EFI_DEVICE_PATH_PROTOCOL *Path,
                                               const EFI_DEVICE_PATH_PROTOCOL *Node);

// The Device Path protocol of Handle, or null. The path belongs to the
// handle; the caller never frees it.
EFI_DEVICE_PATH_PROTOCOL *DevicePathOfHandle(EFI_HANDLE Handle);
