// The file-path media device path node: names a file, by its path on a file
// system, below the device that the nodes before it describe.
#pragma once

#include "DevicePath.h"

#define MEDIA_FILEPATH_DP 0x04

#pragma pack(push, 1)
// Length = 4 + the size in bytes of PathName, its NUL terminator included.
struct FILEPATH_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  CHAR16 PathName[1];
};
#pragma pack(pop)
static_assert(OFFSET_OF(FILEPATH_DEVICE_PATH, PathName) == 4);
static_assert(sizeof(FILEPATH_DEVICE_PATH) == 6);
