/*
 * Records password presence changes and audio signals in the order they arrive, in two separate
 * lists of the current boot's PasswordSignals. The constructor points both protocol tables at the
 * static members.
 */
#include "emulator/vendor/PasswordSignals.h"

#include <cstdio>
#include <cstdlib>

#include "emulator/support/Ucs2.h"
#include "emulator/vendor/VendorServices.h"

namespace emu {
PasswordSignals::PasswordSignals() {
  Presence_.PasswordPresenceChanged = PasswordPresenceChanged;
  Audio_.SignalRefused = SignalRefused;
  Audio_.SignalAccepted = SignalAccepted;
}

EFI_STATUS EFIAPI PasswordSignals::PasswordPresenceChanged(const CHAR16 *Name, BOOLEAN Present) {
  // A null name is logged as empty text, and any nonzero Present, such as 2, becomes true.
  CurrentVendorServices().Signals.PresenceCalls_.push_back({Name == nullptr ? u"" : std::u16string(Ucs2View(Name, 64)), Present != 0});
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PasswordSignals::SignalRefused() {
  CurrentVendorServices().Signals.AudioSignals_.push_back(AudioSignal::Refused);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PasswordSignals::SignalAccepted() {
  CurrentVendorServices().Signals.AudioSignals_.push_back(AudioSignal::Accepted);
  return EFI_SUCCESS;
}

}  // namespace emu
