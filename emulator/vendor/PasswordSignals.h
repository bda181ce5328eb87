// Two small listeners of the emulated notebook that the password actions
// call (tables in platform/VendorProtocols.h), each recording every call
// for the tests and the Setup program:
//
//   PasswordPresenceNotifyProtocol  slot 2 PasswordPresenceChanged(Name,
//                                   Present); EFI_SUCCESS
//   AudioAlertProtocol              slot 1 SignalRefused(), slot 2
//                                   SignalAccepted(); EFI_SUCCESS
//
// Profile: [protocols] password-presence-notify, audio-alert. The members
// reach this boot's record through CurrentVendorServices().Signals.
#pragma once

#include <string>
#include <vector>

#include "platform/VendorProtocols.h"

namespace emu {

struct PresenceCall {
  std::u16string Name;
  bool Present = false;
  bool operator==(const PresenceCall &) const = default;
};

enum class AudioSignal { Refused, Accepted };

class PasswordSignals {
 public:
  PasswordSignals();
  PasswordSignals(const PasswordSignals &) = delete;
  PasswordSignals &operator=(const PasswordSignals &) = delete;

  PASSWORD_PRESENCE_NOTIFY_PROTOCOL *PresenceNotify() { return &Presence_; }
  AUDIO_ALERT_PROTOCOL *AudioAlert() { return &Audio_; }

  const std::vector<PresenceCall> &PresenceCalls() const { return PresenceCalls_; }
  const std::vector<AudioSignal> &AudioSignals() const { return AudioSignals_; }

 private:
  static EFI_STATUS EFIAPI PasswordPresenceChanged(const CHAR16 *Name, BOOLEAN Present);
  static EFI_STATUS EFIAPI SignalRefused();
  static EFI_STATUS EFIAPI SignalAccepted();

  PASSWORD_PRESENCE_NOTIFY_PROTOCOL Presence_{};
  AUDIO_ALERT_PROTOCOL Audio_{};
  std::vector<PresenceCall> PresenceCalls_;
  std::vector<AudioSignal> AudioSignals_;
};

}  // namespace emu
