// Raw memory operations over byte ranges of any alignment.
#pragma once

#include "platform/UefiBaseType.h"

// Clears Length bytes of Buffer; returns Buffer.
VOID *MemZero(VOID *Buffer, UINTN Length);

// Compares Length bytes from the start: the byte of First minus the byte of
// Second at the first difference, both unsigned (so -255..255), or 0 when
// all are equal. Callers should test only for zero and non-zero.
INT64 MemCompare(const VOID *First, const VOID *Second, UINTN Length);

// Copies Length bytes from Source to Destination; the ranges may overlap.
// Returns Destination.
VOID *MemMove(VOID *Destination, const VOID *Source, UINTN Length);

// Sets each of Length bytes of Buffer to the low 8 bits of Value; returns
// Buffer.
VOID *MemFill(VOID *Buffer, UINTN Length, UINTN Value);

// The little-endian number in the Size bytes at Bytes (0 to 4 bytes, any
// alignment): the length fields of packages and opcodes, SMBIOS fields.
UINT32 ReadLittleEndian(const VOID *Bytes, UINTN Size);
