// ExtractConfig: reads a variable store for the form browser. The store is
// the UEFI variable that the request's header names by GUID and NAME; the
// HII Config Routing protocol turns its whole contents into the results.
#include "config_access/ConfigAccess.h"
#include "lib/ConfigString.h"
#include "lib/Pool.h"
#include "lib/Ucs2String.h"
#include "lib/Variable.h"
#include "startup/Setup.h"

namespace {

// The contents of the variable that Request names, in a new pool buffer.
EFI_STATUS ReadRequestedStore(const CHAR16 *Request, VOID **Block, UINTN *Size) {
  EFI_GUID Guid;
  CHAR16 *Name = NULL;
  EFI_STATUS Status = ParseConfigHeader(Request, &Guid, &Name);
  if (!EFI_ERROR(Status)) {
    Status = VariableReadAlloc(Name, &Guid, Block, Size);
  }
  PoolFreeAndClear(&Name);
  return Status;
}

}  // namespace

// A request for every store (Request null) is not served. The request goes
// to BlockToConfig as it came, also when it is the header alone; then, as
// no element was there to stop at, *Progress is put on its terminator.
EFI_STATUS EFIAPI ExtractConfig(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This, const EFI_STRING Request,
                                EFI_STRING *Progress, EFI_STRING *Results) {
  if (Progress == NULL || Results == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  if (Request == NULL) {
    return EFI_NOT_FOUND;
  }
  *Progress = Request;

  VOID *Block = NULL;
  UINTN Size = 0;
  EFI_STATUS Status = ReadRequestedStore(Request, &Block, &Size);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = gHiiConfigRouting->BlockToConfig(gHiiConfigRouting, Request, static_cast<const UINT8 *>(Block), Size,
                                            Results, Progress);
  if (!EFI_ERROR(Status) && FindOffsetKeyword(Request) == NULL) {
    *Progress = Request + Ucs2Length(Request);
  }
  PoolFreeAndClear(&Block);
  return Status;
}
