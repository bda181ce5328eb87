// Writing one HII string in every display language of a package list.
#include "lib/DriverBindings.h"
#include "lib/HiiStrings.h"
#include "lib/Pool.h"

// Codes that begin with these characters name packages of platform
// keywords, not display text.
static const CHAR8 KeywordLanguagePrefix[] = "x-UEFI";

static BOOLEAN IsKeywordLanguage(const CHAR8 *Code) {
  for (UINTN Index = 0; KeywordLanguagePrefix[Index] != '\0'; Index++) {
    if (Code[Index] != KeywordLanguagePrefix[Index]) {
      return FALSE;
    }
  }
  return TRUE;
}

// Cuts the code at Cursor off the list in place and returns where the next
// one begins.
static CHAR8 *CutCode(CHAR8 *Cursor) {
  while (*Cursor != '\0' && *Cursor != ';') {
    Cursor++;
  }
  if (*Cursor == ';') {
    *Cursor++ = '\0';
  }
  return Cursor;
}

static EFI_STATUS StoreInLanguage(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID *StringId, const CHAR8 *Code,
                                  const CHAR16 *Text) {
  EFI_STRING String = const_cast<EFI_STRING>(Text);
  if (*StringId == 0) {
    return gHiiString->NewString(gHiiString, HiiHandle, StringId, Code, NULL, String, NULL);
  }
  return gHiiString->SetString(gHiiString, HiiHandle, *StringId, Code, String, NULL);
}

// An empty code (two ";" in a row, or one at the end of the list) names no
// language and is passed over like a keyword language.
EFI_STRING_ID StoreHiiString(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId, const CHAR16 *Text) {
  CHAR8 *Languages = ListHiiLanguages(HiiHandle);
  if (Languages == NULL) {
    return 0;
  }
  EFI_STATUS Status = EFI_INVALID_PARAMETER;
  CHAR8 *Cursor = Languages;
  while (*Cursor != '\0') {
    CHAR8 *Code = Cursor;
    Cursor = CutCode(Cursor);
    if (*Code == '\0' || IsKeywordLanguage(Code)) {
      continue;
    }
    Status = StoreInLanguage(HiiHandle, &StringId, Code, Text);
    if (EFI_ERROR(Status)) {
      break;
    }
  }
  PoolFreeAndClear(&Languages);
  return EFI_ERROR(Status) ? 0 : StringId;
}
