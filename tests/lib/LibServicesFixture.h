// A small Boot Services and Runtime Services table for the support-library
// tests: AllocatePool and FreePool over malloc and free, with a record of
// every allocation so that a test can prove what was freed and make a
// chosen allocation fail. Each test binds the tables on entry and restores
// the previous bindings on exit.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include "lib/DriverBindings.h"

namespace lib_test {

struct POOL_RECORD {
  std::set<VOID *> Live;            // allocated and not yet freed
  UINTN Allocations = 0;            // AllocatePool calls
  UINTN Frees = 0;                  // FreePool calls
  UINTN FailAllocation = 0;         // 1-based call to refuse; 0 refuses none
  EFI_MEMORY_TYPE LastType = EfiMaxMemoryType;
  UINTN LastSize = 0;
  bool ForeignFree = false;         // FreePool of a pointer not allocated here
};

inline POOL_RECORD Pool;

// Fresh buffers are filled with this byte, so that a routine that claims to
// clear or copy cannot pass by luck.
constexpr UINT8 PoolPoison = 0xA5;

inline EFI_STATUS EFIAPI FakeAllocatePool(EFI_MEMORY_TYPE Type, UINTN Size, VOID **Buffer) {
  Pool.Allocations++;
  Pool.LastType = Type;
  Pool.LastSize = Size;
  if (Pool.Allocations == Pool.FailAllocation) {
    // A careless caller that ignored the status would pick this up.
    *Buffer = reinterpret_cast<VOID *>(0x1);
    return EFI_OUT_OF_RESOURCES;
  }
  VOID *Memory = std::malloc(Size == 0 ? 1 : Size);
  std::memset(Memory, PoolPoison, Size);
  Pool.Live.insert(Memory);
  *Buffer = Memory;
  return EFI_SUCCESS;
}

inline EFI_STATUS EFIAPI FakeFreePool(VOID *Buffer) {
  Pool.Frees++;
  if (Pool.Live.erase(Buffer) == 0) {
    Pool.ForeignFree = true;
    return EFI_INVALID_PARAMETER;
  }
  std::free(Buffer);
  return EFI_SUCCESS;
}

// Binds gBS and gRT to zeroed tables with the pool members filled in; a
// test adds the members it needs in BootServices / RuntimeServices. On
// exit every buffer must have been given back.
class LibServicesFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Pool = POOL_RECORD{};
    SavedBootServices = gBS;
    SavedRuntimeServices = gRT;
    BootServices.AllocatePool = FakeAllocatePool;
    BootServices.FreePool = FakeFreePool;
    gBS = &BootServices;
    gRT = &RuntimeServices;
  }

  void TearDown() override {
    EXPECT_TRUE(Pool.Live.empty()) << Pool.Live.size() << " pool buffer(s) not freed";
    EXPECT_FALSE(Pool.ForeignFree) << "FreePool of a pointer that was not allocated";
    for (VOID *Leaked : Pool.Live) {
      std::free(Leaked);
    }
    Pool.Live.clear();
    gBS = SavedBootServices;
    gRT = SavedRuntimeServices;
  }

  EFI_BOOT_SERVICES BootServices{};
  EFI_RUNTIME_SERVICES RuntimeServices{};

 private:
  EFI_BOOT_SERVICES *SavedBootServices = nullptr;
  EFI_RUNTIME_SERVICES *SavedRuntimeServices = nullptr;
};

}  // namespace lib_test
