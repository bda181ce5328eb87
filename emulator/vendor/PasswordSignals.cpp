#include "emulator/vendor/PasswordSignals.h"

#include <cstdio>
#include <cstdlib>

#include "emulator/support/Ucs2.h"

namespace emu {
namespace {

PasswordSignals *CurrentSignals = nullptr;

}  // namespace

PasswordSignals::PasswordSignals() {
  Presence_.PasswordPresenceChanged = PasswordPresenceChanged;
  Audio_.SignalRefused = SignalRefused;
  Audio_.SignalAccepted = SignalAccepted;
  CurrentSignals = this;
}

PasswordSignals::~PasswordSignals() {
  if (CurrentSignals == this) {
    CurrentSignals = nullptr;
  }
}

PasswordSignals &PasswordSignals::Current() {
  if (CurrentSignals == nullptr) {
    std::fprintf(stderr, "emulated platform: a password signal was called with no listener\n");
    std::abort();
  }
  return *CurrentSignals;
}

EFI_STATUS EFIAPI PasswordSignals::PasswordPresenceChanged(const CHAR16 *Name, BOOLEAN Present) {
  Current().PresenceCalls_.push_back({Name == nullptr ? u"" : std::u16string(Ucs2View(Name, 64)), Present != 0});
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PasswordSignals::SignalRefused() {
  Current().AudioSignals_.push_back(AudioSignal::Refused);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PasswordSignals::SignalAccepted() {
  Current().AudioSignals_.push_back(AudioSignal::Accepted);
  return EFI_SUCCESS;
}

}  // namespace emu
