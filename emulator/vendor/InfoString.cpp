// InfoStringProtocol: information texts written into the Setup forms.
#include "emulator/vendor/InfoString.h"

#include "emulator/hii/HiiString.h"
#include "emulator/machine/Machine.h"
#include "emulator/support/Ucs2.h"
#include "emulator/vendor/VendorServices.h"
#include "platform/SetupProtocols.h"

namespace emu {
namespace {

bool IsKeywordLanguage(const std::string &Language) {
  return Language.rfind("x-UEFI", 0) == 0;
}

EFI_STATUS Store(UINT32 ItemId, const CHAR16 *Text) {
  if (Text == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  Machine &Owner = Machine::Current();
  VOID *Interface = nullptr;
  if (Owner.Protocols().LocateProtocol(&gSetupStringLookupProtocolGuid, nullptr, &Interface) != EFI_SUCCESS ||
      Interface == nullptr) {
    return EFI_NOT_READY;
  }
  auto *Lookup = static_cast<SETUP_STRING_LOOKUP_PROTOCOL *>(Interface);
  EFI_HII_HANDLE Handle = nullptr;
  EFI_STRING_ID StringId = 0;
  if (EFI_ERROR(Lookup->LookupSetupString(ItemId, &Handle, &StringId))) {
    return EFI_NOT_FOUND;
  }
  HiiString &Strings = Owner.HiiStrings();
  EFI_STATUS Result = EFI_NOT_FOUND;
  for (const std::string &Language : Strings.Languages(Handle)) {
    if (IsKeywordLanguage(Language)) {
      continue;
    }
    EFI_STATUS Status = Strings.SetString(Handle, StringId, Language.c_str(), Text);
    if (Status == EFI_SUCCESS) {
      Result = EFI_SUCCESS;
    } else if (Status != EFI_NOT_FOUND) {
      return Status;
    }
  }
  return Result;
}

}  // namespace

EFI_STATUS EFIAPI SetInfoString(UINT32 ItemId, const CHAR16 *Text) {
  return CurrentVendorServices().InfoString.SetInfoString(ItemId, Text);
}

EFI_STATUS InfoStringService::SetInfoString(UINT32 ItemId, const CHAR16 *Text) {
  EFI_STATUS Status = Store(ItemId, Text);
  Calls_.push_back({ItemId, Text != nullptr ? std::u16string(Ucs2View(Text)) : std::u16string(), Status});
  return Status;
}

}  // namespace emu
