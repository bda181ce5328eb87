// Boot-services pool: every buffer of the driver comes from AllocatePool
// with the memory type EfiBootServicesData and goes back with FreePool.
// Whoever receives a buffer from these routines owns it.
#pragma once

#include "platform/UefiBaseType.h"

// A new buffer of Size bytes with undefined contents, or null.
VOID *PoolAlloc(UINTN Size);

// A new buffer of Size zero bytes, or null.
VOID *PoolAllocZeroed(UINTN Size);

// A new buffer holding a copy of the Size bytes at Source, or null.
VOID *PoolAllocCopy(UINTN Size, const VOID *Source);

// Frees the buffer that *Slot points to, if any, and stores null in *Slot.
// A null Slot or an empty slot is left alone, so a second call is harmless.
VOID PoolFreeAndClear(VOID **Slot);

// Typed convenience over PoolFreeAndClear for slots of any pointer type.
template <typename T>
inline VOID PoolFreeAndClear(T **Slot) {
  PoolFreeAndClear(reinterpret_cast<VOID **>(Slot));
}
