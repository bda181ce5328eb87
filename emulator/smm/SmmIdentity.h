// The notebook's identity SMM handler (emulator/services/SmmIdentityService.h)
// on the emulated machine: it reads only inside the SMM communication
// regions and keeps its records in the machine's variable store.
#pragma once

#include <span>

#include "emulator/runtime/VariableStore.h"
#include "emulator/services/SmmIdentityService.h"
#include "emulator/smm/SmmRegionTable.h"

namespace emu {

class SmmIdentityHandler {
 public:
  SmmIdentityHandler(const SmmRegionTable &Regions, VariableStore &Variables);
  SmmIdentityHandler(const SmmIdentityHandler &) = delete;
  SmmIdentityHandler &operator=(const SmmIdentityHandler &) = delete;

  EFI_STATUS Handle(std::span<UINT8> Message) { return SmmIdentityHandle(&Platform_, Message.data(), Message.size()); }

 private:
  static UINTN RegionBytesFrom(VOID *Context, EFI_PHYSICAL_ADDRESS Address);
  static EFI_STATUS GetVariable(VOID *Context, const CHAR16 *Name, const EFI_GUID *Guid, UINT32 *Attributes,
                                UINTN *DataSize, VOID *Data);
  static EFI_STATUS SetVariable(VOID *Context, const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes,
                                UINTN DataSize, const VOID *Data);

  const SmmRegionTable &Regions_;
  VariableStore &Variables_;
  SMM_IDENTITY_PLATFORM Platform_;
};

}  // namespace emu
