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
//   - the SMM communication regions, in the configuration table unless
//     the profile has none (SMM then accepts no buffer at all);
//   - SMM Communication with its two handlers, the platform information
//     block, the security state and the question-handler registry, each on
//     a handle of its own, as the profile's [protocols] has them.
#pragma once

#include <memory>

#include "emulator/vendor/DialogService.h"
#include "emulator/vendor/PlatformProtocols.h"
#include "emulator/profile/Profile.h"
#include "emulator/smm/SmmCommunication.h"
#include "emulator/smm/SmmIdentity.h"
#include "emulator/smm/SmmRegionTable.h"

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
  // This boot's parts, from PowerOn on (also those that the profile does
  // not install).
  SmmRegionTable &Regions() { return *Regions_; }
  SmmCommunication &Smm() { return *Smm_; }
  PlatformProtocols &Protocols() { return *Protocols_; }
  // The Setup program's dialog service, which the password dialog and the
  // popup service draw through; kept across reboots with its presenter.
  DialogService &Dialogs() { return Dialogs_; }

 private:
  void PresetVariables();
  void BuildSmm();
  void InstallProtocols();

  Profile Description_;
  Machine &Owner_;
  std::unique_ptr<SmmRegionTable> Regions_;
  std::unique_ptr<SmmIdentityHandler> Identity_;
  std::unique_ptr<SmmCommunication> Smm_;
  std::unique_ptr<PlatformProtocols> Protocols_;
  DialogService Dialogs_;
};

}  // namespace emu
