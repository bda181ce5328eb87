// InfoStringProtocol: information texts written into the Setup forms, by
// the routine the OVMF companion shares (emulator/services/InfoStrings.h).
#include "emulator/vendor/InfoString.h"

#include "emulator/hii/HiiString.h"
#include "emulator/services/InfoStrings.h"
#include "emulator/machine/Machine.h"
#include "emulator/support/Ucs2.h"
#include "emulator/vendor/VendorServices.h"
#include "platform/SetupProtocols.h"

namespace emu {
namespace {

// The lookup protocol is located at each call: the driver installs it
// during its start-up, after the machine has installed this protocol.
EFI_STATUS Store(UINT32 ItemId, const CHAR16 *Text) {
  Machine &Owner = Machine::Current();
  VOID *Lookup = nullptr;
  if (Owner.Protocols().LocateProtocol(&gSetupStringLookupProtocolGuid, nullptr, &Lookup) != EFI_SUCCESS) {
    Lookup = nullptr;
  }
  return StoreInfoString(static_cast<const SETUP_STRING_LOOKUP_PROTOCOL *>(Lookup), Owner.HiiStrings().Protocol(),
                         ItemId, Text);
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
