// Reading HII strings by id: in a chosen language, with the fall-back to
// English, and from the strings-only package list.
#include "lib/HiiStrings.h"

#include "lib/DriverBindings.h"
#include "lib/Memory.h"
#include "lib/Pool.h"
#include "lib/Variable.h"
#include "platform/SetupProtocols.h"

static const CHAR8 EmptyLanguage[] = "";
static const CHAR8 FallbackLanguage[] = "en-US";

// The platform language as a terminated ASCII string, or none. The stored
// value need not carry its terminator, so it is copied into a buffer one
// byte longer than the variable.
static CHAR8 *ReadPlatformLanguage() {
  VOID *Stored = NULL;
  UINTN Size = 0;
  if (EFI_ERROR(VariableReadAlloc(u"PlatformLang", &gEfiGlobalVariableGuid, &Stored, &Size))) {
    return NULL;
  }
  CHAR8 *Language = (CHAR8 *)PoolAllocZeroed(Size + 1);
  if (Language != NULL) {
    MemMove(Language, Stored, Size);
  }
  PoolFreeAndClear(&Stored);
  return Language;
}

// GetString into a buffer of the size the protocol asks for; one unit
// more than that stays zero, so the text is terminated whatever it holds.
static CHAR16 *ReadString(const CHAR8 *Language, EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId) {
  CHAR16 Scratch[1] = {0};
  UINTN Size = 0;
  EFI_STATUS Status = gHiiString->GetString(gHiiString, Language, HiiHandle, StringId, Scratch, &Size, NULL);
  if (Status != EFI_BUFFER_TOO_SMALL) {
    return NULL;
  }
  CHAR16 *Text = (CHAR16 *)PoolAllocZeroed(Size + sizeof(CHAR16));
  if (Text == NULL) {
    return NULL;
  }
  Status = gHiiString->GetString(gHiiString, Language, HiiHandle, StringId, Text, &Size, NULL);
  if (EFI_ERROR(Status)) {
    PoolFreeAndClear(&Text);
  }
  return Text;
}

CHAR16 *FetchHiiString(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId, const CHAR8 *Language) {
  CHAR8 *Supported = ListHiiLanguages(HiiHandle);
  if (Supported == NULL) {
    return NULL;
  }
  CHAR8 *PlatformLanguage = ReadPlatformLanguage();
  // The supported list itself is the last candidate: its first language is
  // the last resort.
  CHAR8 *Best = PickLanguage(Supported, Language != NULL ? Language : EmptyLanguage,
                             PlatformLanguage != NULL ? PlatformLanguage : EmptyLanguage, Supported, NULL);
  CHAR16 *Text = NULL;
  if (Best != NULL) {
    Text = ReadString(Best, HiiHandle, StringId);
  }
  PoolFreeAndClear(&Supported);
  PoolFreeAndClear(&PlatformLanguage);
  PoolFreeAndClear(&Best);
  return Text;
}

CHAR16 *FetchHiiStringWithFallback(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId) {
  CHAR16 *Text = FetchHiiString(HiiHandle, StringId, NULL);
  if (Text == NULL) {
    Text = FetchHiiString(HiiHandle, StringId, FallbackLanguage);
  }
  return Text;
}

CHAR16 *FetchSetupString(EFI_STRING_ID StringId) {
  EFI_HII_HANDLE *Handles = FindHiiHandles(&gSetupStringsPackageListGuid);
  if (Handles == NULL) {
    return NULL;
  }
  EFI_HII_HANDLE First = Handles[0];
  PoolFreeAndClear(&Handles);
  return FetchHiiStringWithFallback(First, StringId);
}
