// The package blocks that the content compiler generates from the sources
// in this folder. A package block is a UINT32 Length, counting its own four
// bytes, followed by complete HII packages back to back.
#pragma once

#include "platform/UefiBaseType.h"

extern "C" const UINT8 SetupStringBlock[];       // the string packages, every language
extern "C" const UINT8 UefiDriversFormBlock[];   // form package of "UEFI Drivers"
extern "C" const UINT8 AdvancedFormBlock[];      // form package of "Advanced"
extern "C" const UINT8 SecurityFormBlock[];      // form package of "Security"
extern "C" const UINT8 MainFormBlock[];          // form package of "Main"

inline UINT32 PackageBlockLength(const UINT8 *Block) {
  return (UINT32)Block[0] | ((UINT32)Block[1] << 8) | ((UINT32)Block[2] << 16) |
         ((UINT32)Block[3] << 24);
}
