// Checks of HII package lists and packages as laid out in memory, shared by
// the HII Database and whatever else takes packages from the driver.
#pragma once

#include <string>

#include "platform/HiiPackage.h"

namespace emu {

// The two fields of a package header.
struct PackageView {
  UINT8 Type;
  UINT32 Length;
};

PackageView ReadPackageHeader(const UINT8 *At);

// Checks one package at Package with Room bytes left in its list: the
// header fits, the type is known, the length is at least what the type
// needs and stays within Room, and a string package's header is sound.
// EFI_SUCCESS or EFI_INVALID_PARAMETER; *Fault, when given, says why.
EFI_STATUS CheckPackage(const UINT8 *Package, UINTN Room, std::string *Fault = nullptr);

// Checks a whole package list with Size bytes readable at List
// (PackageLength must not exceed it): the header, every package, and one
// end package of length 4 closing the list. EFI_SUCCESS or
// EFI_INVALID_PARAMETER; *Fault tells what is wrong, e.g. "package 2 at
// offset 0x30: length 2 is below 4".
EFI_STATUS CheckPackageList(const UINT8 *List, UINTN Size, std::string *Fault = nullptr);

}  // namespace emu
