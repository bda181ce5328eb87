// The browser's copy of a variable store, through Form Browser2 and the HII
// Config Routing conversions. The browser speaks in bare results (no
// routing header); ConfigToBlock and BlockToConfig want a header, so the
// template header is put in front on the way in and cut off on the way out.
#include "lib/BrowserData.h"

#include "lib/ConfigString.h"
#include "lib/DriverBindings.h"
#include "lib/Pool.h"
#include "lib/Print.h"
#include "lib/Protocol.h"
#include "lib/Ucs2String.h"
#include "platform/FormBrowser2.h"

MODULE_STATE static EFI_FORM_BROWSER2_PROTOCOL *FormBrowser2;

namespace {

// The request for a whole block is the template header, then OFFSET 0 and
// the block's size as WIDTH in 16 upper-case hex digits: after the header
// come "&OFFSET=0&WIDTH=", 16 digits and the terminator.
constexpr UINTN BlockRequestSuffixBytes = 66;
static_assert((16 + 16 + 1) * sizeof(CHAR16) == BlockRequestSuffixBytes);

BOOLEAN BindFormBrowser2() {
  return !EFI_ERROR(BindProtocolInterface(&gEfiFormBrowser2ProtocolGuid, &FormBrowser2));
}

// A buffer for Size bytes of browser results that stays terminated however
// the browser fills it: Size is rounded up to whole characters and one
// zero character more follows.
CHAR16 *AllocResultsBuffer(UINTN Size) {
  const UINTN Characters = Size / sizeof(CHAR16) + Size % sizeof(CHAR16) + 1;
  if (Characters > (UINTN)-1 / sizeof(CHAR16)) {
    return NULL;
  }
  return static_cast<CHAR16 *>(PoolAllocZeroed(Characters * sizeof(CHAR16)));
}

// Asks for the size first; a browser that holds nothing for the store
// answers that with success.
CHAR16 *RetrieveResults(const EFI_GUID *VariableGuid, const CHAR16 *VariableName) {
  CHAR16 Scratch[1] = {0};
  UINTN Size = 0;
  EFI_STATUS Status = FormBrowser2->BrowserCallback(FormBrowser2, &Size, Scratch, TRUE, VariableGuid, VariableName);
  if (Status == EFI_SUCCESS) {
    return static_cast<CHAR16 *>(PoolAllocZeroed(sizeof(CHAR16)));
  }
  if (Status != EFI_BUFFER_TOO_SMALL) {
    return NULL;
  }
  CHAR16 *Results = AllocResultsBuffer(Size);
  if (Results == NULL) {
    return NULL;
  }
  Status = FormBrowser2->BrowserCallback(FormBrowser2, &Size, Results, TRUE, VariableGuid, VariableName);
  if (EFI_ERROR(Status)) {
    PoolFreeAndClear(&Results);
  }
  return Results;
}

}  // namespace

CHAR16 *BrowserExchange(const EFI_GUID *VariableGuid, const CHAR16 *VariableName, CHAR16 *Results) {
  if (!BindFormBrowser2()) {
    return NULL;
  }
  if (Results == NULL) {
    return RetrieveResults(VariableGuid, VariableName);
  }
  UINTN Size = 0;
  EFI_STATUS Status = FormBrowser2->BrowserCallback(FormBrowser2, &Size, Results, FALSE, VariableGuid, VariableName);
  return EFI_ERROR(Status) ? NULL : Results;
}

// A response whose text came out shorter than header, "&" and results (the
// print limit cut it) is not converted: a cut element would store a wrong
// value.
BOOLEAN GetBrowserBlock(const EFI_GUID *VariableGuid, const CHAR16 *VariableName, UINTN Size, VOID *Block) {
  CHAR16 *Results = BrowserExchange(VariableGuid, VariableName, NULL);
  if (Results == NULL) {
    return FALSE;
  }
  const UINTN ResultsLength = Ucs2Length(Results);
  const UINTN ResponseBytes = (ResultsLength + CONFIG_HEADER_TEMPLATE_LENGTH) * sizeof(CHAR16) + 4;
  CHAR16 *Response = static_cast<CHAR16 *>(PoolAllocZeroed(ResponseBytes));
  UINTN Written = 0;
  if (Response != NULL) {
    Written = FormatUcs2(Response, ResponseBytes, u"%s&%s", ConfigHeaderTemplate, Results);
  }
  PoolFreeAndClear(&Results);
  if (Response == NULL) {
    return FALSE;
  }

  EFI_STATUS Status = EFI_BAD_BUFFER_SIZE;
  if (Written == CONFIG_HEADER_TEMPLATE_LENGTH + 1 + ResultsLength) {
    EFI_STRING Progress = NULL;
    UINTN BlockSize = Size;
    Status = gHiiConfigRouting->ConfigToBlock(gHiiConfigRouting, Response, static_cast<UINT8 *>(Block),
                                              &BlockSize, &Progress);
  }
  PoolFreeAndClear(&Response);
  return !EFI_ERROR(Status);
}

// A config shorter than the header and its "&" (which BlockToConfig should
// never produce) holds no elements to hand over and is refused rather than
// read past its end.
BOOLEAN SetBrowserBlock(const EFI_GUID *VariableGuid, const CHAR16 *VariableName, UINTN Size,
                        const VOID *Block) {
  const UINTN RequestBytes = CONFIG_HEADER_TEMPLATE_LENGTH * sizeof(CHAR16) + BlockRequestSuffixBytes;
  CHAR16 *Request = static_cast<CHAR16 *>(PoolAllocZeroed(RequestBytes));
  if (Request == NULL) {
    return FALSE;
  }
  FormatUcs2(Request, RequestBytes, u"%s&OFFSET=0&WIDTH=%016LX", ConfigHeaderTemplate, (UINT64)Size);

  EFI_STRING Config = NULL;
  EFI_STRING Progress = NULL;
  EFI_STATUS Status = gHiiConfigRouting->BlockToConfig(gHiiConfigRouting, Request, static_cast<const UINT8 *>(Block),
                                                       Size, &Config, &Progress);
  PoolFreeAndClear(&Request);
  if (EFI_ERROR(Status) || Config == NULL) {
    return FALSE;
  }

  BOOLEAN Exchanged = FALSE;
  if (Ucs2Length(Config) > CONFIG_HEADER_TEMPLATE_LENGTH) {
    Exchanged = BrowserExchange(VariableGuid, VariableName, Config + CONFIG_HEADER_TEMPLATE_LENGTH + 1) != NULL;
  }
  PoolFreeAndClear(&Config);
  return Exchanged;
}
