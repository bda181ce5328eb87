// Saving the identity records through the platform's SMM handler.
#include "config_access/IdentityStores.h"

#include "config_access/StoreNames.h"
#include "lib/BrowserData.h"
#include "lib/Memory.h"
#include "lib/Pool.h"
#include "lib/SmmChannel.h"
#include "lib/Ucs2String.h"
#include "lib/Variable.h"
#include "platform/SetupProtocols.h"

namespace {

struct IDENTITY_STORE {
  const CHAR16 *Name;
  UINT8 Command;
  BOOLEAN RefreshesSetupStores;
};

constexpr IDENTITY_STORE IdentityStoreTable[] = {
    {FactoryConfigStoreName, SMM_IDENTITY_STORE_FACTORY_CONFIG, TRUE},
    {BuildIdStoreName, SMM_IDENTITY_STORE_BUILD_ID, FALSE},
};

constexpr UINTN WholeStore = ~(UINTN)0;

const IDENTITY_STORE *FindIdentityStore(const CHAR16 *Name) {
  for (const IDENTITY_STORE &Store : IdentityStoreTable) {
    if (Ucs2Equal(Name, Store.Name)) {
      return &Store;
    }
  }
  return NULL;
}

// Hands the browser the stored contents of the setup store Name, at most
// MaxSize bytes of it. A variable shorter than MaxSize gives only the bytes
// it has: the browser is never handed bytes from beyond the read buffer.
// Nothing is handed when the variable can't be read; the browser's own
// answer is not examined.
VOID RefreshBrowserStore(const CHAR16 *Name, UINTN MaxSize) {
  VOID *Stored = NULL;
  UINTN Size = 0;
  if (EFI_ERROR(VariableReadAlloc(Name, &gSetupVariableGuid, &Stored, &Size))) {
    return;
  }
  SetBrowserBlock(&gSetupVariableGuid, Name, Size < MaxSize ? Size : MaxSize, Stored);
  PoolFreeAndClear(&Stored);
}

}  // namespace

BOOLEAN IsIdentityStore(const CHAR16 *Name) {
  return FindIdentityStore(Name) != NULL;
}

EFI_STATUS SaveIdentityStore(const CHAR16 *Name, const CHAR16 *Text) {
  const IDENTITY_STORE *Store = FindIdentityStore(Name);
  if (Store == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  SMM_IDENTITY_REQUEST Request;
  MemZero(&Request, sizeof(Request));
  Request.Command = Store->Command;
  Request.Text = (EFI_PHYSICAL_ADDRESS)(UINTN)Text;
  Request.Status = EFI_INVALID_PARAMETER;
  EFI_STATUS Status = SmmIdentityWrite(&Request);

  if (Store->RefreshesSetupStores) {
    RefreshBrowserStore(TpmOptionsStoreName, TPM_OPTIONS_STORE_SIZE);
    RefreshBrowserStore(KqCprStoreName, WholeStore);
  }
  return Status;
}
