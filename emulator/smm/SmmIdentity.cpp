/*
 * Connects the identity service's callbacks to the region table and variable store. The
 * constructor stores this as Context, and each static callback casts it back to reach the members.
 * Platform_ thus holds the object's own address, which a copy would leave pointing at the
 * original.
 */
#include "emulator/smm/SmmIdentity.h"

namespace emu {

SmmIdentityHandler::SmmIdentityHandler(const SmmRegionTable &Regions, VariableStore &Variables)
    : Regions_(Regions), Variables_(Variables), Platform_{this, RegionBytesFrom, GetVariable, SetVariable} {}

// An address outside the regions yields an empty span, hence 0.
UINTN SmmIdentityHandler::RegionBytesFrom(VOID *Context, EFI_PHYSICAL_ADDRESS Address) {
  return static_cast<SmmIdentityHandler *>(Context)->Regions_.RestOfRegion(Address).size();
}

EFI_STATUS SmmIdentityHandler::GetVariable(VOID *Context, const CHAR16 *Name, const EFI_GUID *Guid,
                                           UINT32 *Attributes, UINTN *DataSize, VOID *Data) {
  return static_cast<SmmIdentityHandler *>(Context)->Variables_.GetVariable(Name, Guid, Attributes, DataSize, Data);
}

EFI_STATUS SmmIdentityHandler::SetVariable(VOID *Context, const CHAR16 *Name, const EFI_GUID *Guid,
                                           UINT32 Attributes, UINTN DataSize, const VOID *Data) {
  return static_cast<SmmIdentityHandler *>(Context)->Variables_.SetVariable(Name, Guid, Attributes, DataSize, Data);
}

}  // namespace emu
