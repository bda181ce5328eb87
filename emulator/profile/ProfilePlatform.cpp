#include "emulator/profile/ProfilePlatform.h"

#include <cstdio>
#include <cstdlib>

#include "emulator/machine/Machine.h"
#include "emulator/vendor/StoreVariablesAdapter.h"
#include "emulator/smm/SmmServices.h"
#include "emulator/support/Status.h"
#include "emulator/support/Ucs2.h"
#include "emulator/vendor/VendorServices.h"

namespace emu {

ProfilePlatform::ProfilePlatform(const Profile &Description, Machine &Owner)
    : Description_(Description), Owner_(Owner) {
  for (const auto &[Register, Value] : Description_.Cmos) {
    Owner_.Io().ExtendedCmos()[Register] = Value;
  }
  if (Description_.FixedTime) {
    Owner_.Runtime().SetFixedTime(*Description_.FixedTime);
  } else {
    Owner_.Runtime().FollowHostClock();
  }
  if (Description_.CpuidLeaf1) {
    Owner_.Cpu().SetCpuid(1, *Description_.CpuidLeaf1);
  }
  if (Description_.MicrocodeRevision) {
    Owner_.Cpu().SetMicrocodeRevision(*Description_.MicrocodeRevision);
  }
  std::vector<GraphicsMode> Modes;
  for (const ProfileGraphicsMode &Mode : Description_.GraphicsModes) {
    Modes.push_back({Mode.Horizontal, Mode.Vertical});
  }
  Owner_.Graphics().SetModes(std::move(Modes), Description_.GraphicsStartMode);
  AddDiagnosticsApplication(Owner_.Volume(), Description_.Diagnostics);
  Owner_.AddAfterDriverHook([this](Machine &) { BeforeSetup(); });
}

ProfilePlatform::~ProfilePlatform() = default;

void ProfilePlatform::PowerOn() {
  PresetVariables(false);
  StartSmm();
  InstallVendorProtocols();
}

// The parser has held every value to the store's rules, so a refusal here
// is a fault of the emulator itself.
void ProfilePlatform::PresetVariables(bool BeforeSetup) {
  VariableStore &Store = Owner_.Variables();
  for (const ProfileVariable &Value : Description_.Variables) {
    if (Value.BeforeSetup != BeforeSetup) {
      continue;
    }
    const bool NonVolatile = (Value.Attributes & EFI_VARIABLE_NON_VOLATILE) != 0;
    if (NonVolatile && Store.Find(Value.Name, Value.Guid) != nullptr) {
      continue;
    }
    const EFI_STATUS Status = Store.Preset(Value.Name, Value.Guid, Value.Attributes, Value.Data);
    if (EFI_ERROR(Status)) {
      std::fprintf(stderr, "emulated platform: the profile's variable %s was refused: %s\n",
                   Utf8FromUcs2(Value.Name).c_str(), StatusName(Status).c_str());
      std::abort();
    }
  }
}

// The other components' writes first, then every Setup store that still
// has no variable gets one with the forms' standard defaults, as the
// notebook's firmware creates them at a first boot (RouteConfig never
// creates a variable, so without them a form whose store has none could
// not be saved).
void ProfilePlatform::BeforeSetup() {
  PresetVariables(true);
  // The password service's presence bytes of SetupMiscMemFlags, over what
  // the driver and the presets wrote.
  if (Description_.Protocols.Installs("password-service")) {
    Owner_.Vendor().Passwords.WritePresenceFlags();
  }
  std::size_t Created = 0;
  const EFI_STATUS Status = CreateMissingStoreVariables(Owner_.Hii(), *Owner_.RuntimeServices(), &Created);
  if (EFI_ERROR(Status)) {
    std::fprintf(stderr, "emulated platform: creating the Setup stores' variables: %s (%zu created)\n",
                 StatusName(Status).c_str(), Created);
  }
}

void ProfilePlatform::StartSmm() {
  const SmmPlatformAnswers Answers{Description_.HasClearPasswordJumper, Description_.JumperRemoved};
  SmmServices &Smm = Owner_.StartSmm(Description_.SmmRegionPages, Answers);
  if (Smm.Regions.RegionCount() != 0) {
    Owner_.Tables().InstallConfigurationTable(&gEdkiiPiSmmCommunicationRegionTableGuid, Smm.Regions.Table());
  }
  if (Description_.Protocols.Installs(kSmmCommunicationKey)) {
    Owner_.InstallProtocol(gEfiSmmCommunicationProtocolGuid, Smm.Communication.Protocol());
  }
}

void ProfilePlatform::InstallVendorProtocols() {
  VendorServices &Vendor = Owner_.Vendor();
  for (const VendorProtocol &Protocol : VendorProtocols()) {
    if (Protocol.Configure != nullptr) {
      Protocol.Configure(Description_, Vendor);
    }
    if (Description_.Protocols.Installs(Protocol.ProfileKey)) {
      Owner_.InstallProtocol(*Protocol.Guid, Protocol.Interface(Vendor));
    }
  }
}

}  // namespace emu
