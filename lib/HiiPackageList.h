// Package lists built from the driver's package blocks.
#pragma once

#include "platform/HiiPackage.h"

// Registers one package list made of the given package blocks, in order,
// with the HII Database. The blocks follow DriverHandle and end with a null
// pointer. Returns the list's HII handle, or none.
EFI_HII_HANDLE RegisterPackageList(const EFI_GUID *PackageListGuid, EFI_HANDLE DriverHandle, ...);
