// The notebook that a profile describes, fitted to a machine.
//
// Once, when the machine is built: the extended CMOS, the clock, CPUID
// leaf 1 and the microcode revision, which last across reboots as the
// machine's own parts do.
//
// At every power-on, before the driver runs:
//   - the profile's variables: a volatile one is written again (the
//     platform's other firmware writes it at every boot), a non-volatile
//     one only when the store does not hold it, so what was saved since
//     stays;
//   - the machine's SMM (Machine::StartSmm) with the profile's regions and
//     answers; the regions go in the configuration table unless the
//     profile has none (SMM then accepts no buffer at all);
//   - SMM Communication and the vendor protocols of VendorProtocols(),
//     each on a handle of its own, as the profile's [protocols] has them;
//     every vendor protocol's state is set from the profile, installed or
//     not.
//
// After the driver has started (and END_OF_DXE and the system information
// trigger), before Setup opens: the profile's variables marked
// "at = setup", by the same rule; then a variable with the forms' standard
// defaults for every Setup store that has none (a first boot).
#pragma once

#include "emulator/vendor/DialogService.h"
#include "emulator/profile/Profile.h"

namespace emu {

class Machine;

class ProfilePlatform {
 public:
  ProfilePlatform(const Profile &Description, Machine &Owner);
  ~ProfilePlatform();
  ProfilePlatform(const ProfilePlatform &) = delete;
  ProfilePlatform &operator=(const ProfilePlatform &) = delete;

  // Called by Machine::PowerOn once the boot's services exist.
  void PowerOn();

  const Profile &Description() const { return Description_; }
  // The Setup program's dialog service, which the password dialog and the
  // popup service draw through; kept across reboots with its presenter.
  DialogService &Dialogs() { return Dialogs_; }

 private:
  void PresetVariables(bool BeforeSetup);
  void BeforeSetup();
  void StartSmm();
  void InstallVendorProtocols();

  Profile Description_;
  Machine &Owner_;
  DialogService Dialogs_;
};

}  // namespace emu
