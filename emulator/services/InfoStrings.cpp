// Writing an information item's text in every language of its string.
#include "emulator/services/InfoStrings.h"

namespace {

BOOLEAN IsKeywordLanguage(const CHAR8 *Language) {
  const CHAR8 Prefix[] = "x-UEFI";
  for (UINTN Index = 0; Index + 1 < sizeof(Prefix); Index++) {
    if (Language[Index] != Prefix[Index]) {
      return FALSE;
    }
  }
  return TRUE;
}

}  // namespace

EFI_STATUS StoreInfoString(const SETUP_STRING_LOOKUP_PROTOCOL *Lookup, const EFI_HII_STRING_PROTOCOL *Strings,
                           UINT32 ItemId, const CHAR16 *Text) {
  if (Text == NULL || Strings == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  if (Lookup == NULL) {
    return EFI_NOT_READY;
  }
  EFI_HII_HANDLE Handle = NULL;
  EFI_STRING_ID StringId = 0;
  if (EFI_ERROR(Lookup->LookupSetupString(ItemId, &Handle, &StringId))) {
    return EFI_NOT_FOUND;
  }
  CHAR8 Languages[INFO_STRING_LANGUAGES_MAX + 1];
  UINTN Size = INFO_STRING_LANGUAGES_MAX;
  EFI_STATUS Status = Strings->GetLanguages(Strings, Handle, Languages, &Size);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Languages[Size < INFO_STRING_LANGUAGES_MAX ? Size : INFO_STRING_LANGUAGES_MAX] = 0;
  EFI_STATUS Result = EFI_NOT_FOUND;
  // Each code in turn, its ";" made the terminator.
  for (CHAR8 *Code = Languages; *Code != 0;) {
    CHAR8 *End = Code;
    while (*End != 0 && *End != ';') {
      End++;
    }
    const BOOLEAN Last = *End == 0;
    *End = 0;
    if (!IsKeywordLanguage(Code)) {
      Status = Strings->SetString(Strings, Handle, StringId, Code, (EFI_STRING)Text, NULL);
      if (Status == EFI_SUCCESS) {
        Result = EFI_SUCCESS;
      } else if (Status != EFI_NOT_FOUND) {
        return Status;
      }
    }
    Code = Last ? End : End + 1;
  }
  return Result;
}
