// The platform's information-string service, InfoStringProtocol: other
// drivers hand it the text of an information item, and it makes that text
// the item's string in the Setup forms.
//
//   slot 1  SetInfoString(ItemId, Text)
//
// The work is StoreInfoString (emulator/services/InfoStrings.h), which the
// OVMF companion shares: it resolves the item with the Setup driver's own
// LookupSetupString (SetupStringLookupProtocol, located at each call) and
// writes Text with the HII String protocol's SetString in every language
// of that package list that defines the string; "x-UEFI" keyword languages are left alone,
// and so are languages that skip the id (the forms show the en-US text
// there). Results:
//   EFI_SUCCESS            written in at least one language;
//   EFI_INVALID_PARAMETER  a null Text;
//   EFI_NOT_READY          the lookup protocol is not installed (yet);
//   EFI_NOT_FOUND          the lookup does not know the item, or no
//                          language of the list defines its string;
//   another error          SetString's first failure but EFI_NOT_FOUND,
//                          or GetLanguages' failure for the list.
// Every call is logged (item, text, status) for the tests and setupsim.
//
// Installed by every machine, bare or not, at every power-on.
#pragma once

#include <string>
#include <vector>

#include "platform/VendorProtocols.h"

namespace emu {

EFI_STATUS EFIAPI SetInfoString(UINT32 ItemId, const CHAR16 *Text);

struct InfoStringCall {
  UINT32 ItemId = 0;
  std::u16string Text;
  EFI_STATUS Status = EFI_SUCCESS;
};

// The protocol's state for one boot.
class InfoStringService {
 public:
  EFI_STATUS SetInfoString(UINT32 ItemId, const CHAR16 *Text);
  const std::vector<InfoStringCall> &Calls() const { return Calls_; }

  INFO_STRING_PROTOCOL Protocol{emu::SetInfoString};

 private:
  std::vector<InfoStringCall> Calls_;
};

}  // namespace emu
