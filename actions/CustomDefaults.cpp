// Custom defaults: the handler that saves the form browser's current
// settings of every variable store as custom defaults, in volatile
// "<store>_CUSTOM_BS" copies, and then tells the platform's defaults
// service, which owns what becomes of them.
#include "actions/CustomDefaults.h"

#include "actions/DefaultsRequest.h"
#include "actions/QuestionHandlers.h"
#include "actions/VariableStoreList.h"
#include "lib/BrowserData.h"
#include "lib/DriverBindings.h"
#include "lib/Pool.h"
#include "lib/Ucs2String.h"

namespace {

constexpr EFI_QUESTION_ID SaveCustomDefaultsQuestions[] = {QUESTION_ID_SAVE_CUSTOM_DEFAULTS};
constexpr CHAR16 CustomDefaultsSuffix[] = u"_CUSTOM_BS";

// One store's copy; a store the browser holds no values for, or that
// cannot be copied, is skipped. SetVariable's answer is not looked at.
VOID WriteCopy(const VARIABLE_STORE_ENTRY *Entry) {
  if (Entry->Size == 0) {
    return;  // nothing to copy, and a write of 0 bytes would delete
  }
  UINT8 *Block = (UINT8 *)PoolAllocZeroed(Entry->Size);
  if (Block == NULL) {
    return;
  }
  if (GetBrowserBlock(&Entry->Guid, Entry->Name, Entry->Size, Block)) {
    CHAR16 *CopyName = MakeCustomDefaultsName(Entry->Name, (Ucs2Length(Entry->Name) + 1) * sizeof(CHAR16),
                                              sizeof(CustomDefaultsSuffix));
    if (CopyName != NULL) {
      gRT->SetVariable(CopyName, (EFI_GUID *)&Entry->Guid, EFI_VARIABLE_BOOTSERVICE_ACCESS, Entry->Size, Block);
      PoolFreeAndClear(&CopyName);
    }
  }
  PoolFreeAndClear(&Block);
}

}  // namespace

CHAR16 *MakeCustomDefaultsName(const CHAR16 *Name, UINTN NameBytes, UINTN SuffixBytes) {
  if (Name == NULL) {
    return NULL;
  }
  const UINTN Characters = (NameBytes + SuffixBytes) / sizeof(CHAR16);
  CHAR16 *Copy = (CHAR16 *)PoolAllocZeroed(NameBytes + SuffixBytes);
  if (Copy == NULL) {
    return NULL;
  }
  if (EFI_ERROR(Ucs2Copy(Copy, Characters, Name)) || EFI_ERROR(Ucs2Append(Copy, Characters, CustomDefaultsSuffix))) {
    PoolFreeAndClear(&Copy);
  }
  return Copy;
}

VOID WriteCustomDefaultsCopies(VOID) {
  SETUP_LIST_ENTRY *Stores = CollectVariableStores();
  if (Stores != NULL) {
    for (SETUP_LIST_ENTRY *Link = Stores->ForwardLink; Link != Stores; Link = Link->ForwardLink) {
      WriteCopy(VariableStoreOfLink(Link));
    }
    FreeVariableStores(Stores);
  }
  // Told in every case, also when nothing could be copied.
  RequestSetupDefaults(SetupDefaultsSaveCustom, NULL);
}

EFI_STATUS EFIAPI SaveCustomDefaultsAction(SETUP_CALLBACK_CONTEXT *Context) {
  if (!HandlerServes(Context, SaveCustomDefaultsQuestions)) {
    return EFI_INVALID_PARAMETER;
  }
  WriteCustomDefaultsCopies();
  return EFI_SUCCESS;
}
