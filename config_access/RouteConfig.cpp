// RouteConfig: saves a variable store for the form browser. The store is
// the UEFI variable that the configuration's header names by GUID and
// NAME; its current contents are read, the configuration's values are
// written over them by the HII Config Routing protocol, and the result is
// stored when it differs. After a successful save the security options
// update that a password change left pending is run.
#include "actions/SecurityOptions.h"
#include "config_access/ConfigAccess.h"
#include "config_access/IdentityStores.h"
#include "config_access/SecurityOptionsPending.h"
#include "config_access/StoreNames.h"
#include "lib/ConfigString.h"
#include "lib/Memory.h"
#include "lib/Pool.h"
#include "lib/Ucs2String.h"
#include "lib/Variable.h"
#include "startup/Setup.h"

namespace {

// Zero bytes kept after the variable's own: whatever its size, the block
// read as a UCS-2 text ends inside the buffer (an identity record whose
// text fills the whole variable has no terminator of its own).
constexpr UINTN BlockTerminatorRoom = sizeof(CHAR16) + 1;

struct STORED_BLOCK {
  UINT8 *Bytes;  // null until read
  UINTN Size;
  UINT32 Attributes;
};

// Reads the variable with its attributes, followed by zero bytes of
// terminator room. An absent variable is not created: its EFI_NOT_FOUND is
// returned, as is every other failure, with Stored->Bytes left null.
EFI_STATUS ReadStoredBlock(const CHAR16 *Name, const EFI_GUID *Guid, STORED_BLOCK *Stored) {
  VOID *Bytes = NULL;
  EFI_STATUS Status =
      VariableReadAlloc(Name, Guid, &Bytes, &Stored->Size, &Stored->Attributes, BlockTerminatorRoom);
  Stored->Bytes = static_cast<UINT8 *>(Bytes);
  return Status;
}

// The identity records go to SMM; every other store is rewritten with the
// size and attributes it had, so a volatile variable stays volatile.
EFI_STATUS StoreChangedBlock(const CHAR16 *Name, const EFI_GUID *Guid, const STORED_BLOCK *Stored) {
  if (IsIdentityStore(Name)) {
    return SaveIdentityStore(Name, reinterpret_cast<const CHAR16 *>(Stored->Bytes));
  }
  return gRT->SetVariable(Name, Guid, Stored->Attributes, Stored->Size, Stored->Bytes);
}

// Writes the configuration's values over the stored block and stores the
// block when that changed it. Without a copy to compare with, the block
// counts as changed. The size that ConfigToBlock reports is not used.
EFI_STATUS SaveConfiguration(const EFI_STRING Configuration, EFI_STRING *Progress, const CHAR16 *Name,
                             const EFI_GUID *Guid, STORED_BLOCK *Stored) {
  UINT8 *Copy = static_cast<UINT8 *>(PoolAllocCopy(Stored->Size, Stored->Bytes));
  UINTN BlockSize = Stored->Size;
  EFI_STATUS Status = gHiiConfigRouting->ConfigToBlock(gHiiConfigRouting, Configuration, Stored->Bytes,
                                                       &BlockSize, Progress);
  if (!EFI_ERROR(Status)) {
    const BOOLEAN Changed = Copy == NULL || MemCompare(Stored->Bytes, Copy, Stored->Size) != 0;
    Status = Changed ? StoreChangedBlock(Name, Guid, Stored) : EFI_SUCCESS;
  }
  PoolFreeAndClear(&Copy);
  return Status;
}

VOID FinishPendingSecurityUpdate() {
  if (SecurityOptionsPending != 0) {
    UpdateSecurityOptions((BOOLEAN)SecurityOptionsPending);
    SecurityOptionsPending = 0;
  }
}

}  // namespace

// FactoryConfigFlags is read by the forms only: its save is accepted and
// nothing is read or written. A failed save leaves the pending update for
// the next successful one.
EFI_STATUS EFIAPI RouteConfig(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This, const EFI_STRING Configuration,
                              EFI_STRING *Progress) {
  if (Configuration == NULL || Progress == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *Progress = Configuration;

  EFI_GUID Guid;
  CHAR16 *Name = NULL;
  EFI_STATUS Status = ParseConfigHeader(Configuration, &Guid, &Name);
  if (!EFI_ERROR(Status) && !Ucs2Equal(Name, FactoryConfigFlagsStoreName)) {
    STORED_BLOCK Stored = {NULL, 0, 0};
    Status = ReadStoredBlock(Name, &Guid, &Stored);
    if (Stored.Bytes != NULL) {
      Status = SaveConfiguration(Configuration, Progress, Name, &Guid, &Stored);
      if (Status == EFI_SUCCESS) {
        FinishPendingSecurityUpdate();
      }
      PoolFreeAndClear(&Stored.Bytes);
    }
  }
  PoolFreeAndClear(&Name);
  return Status;
}
