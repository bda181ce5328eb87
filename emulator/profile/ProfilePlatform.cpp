#include "emulator/profile/ProfilePlatform.h"

#include <cstdio>
#include <cstdlib>

#include "emulator/machine/Machine.h"
#include "emulator/smm/SmmPlatformQuery.h"
#include "emulator/support/Status.h"
#include "emulator/support/Ucs2.h"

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
}

ProfilePlatform::~ProfilePlatform() = default;

void ProfilePlatform::PowerOn() {
  Signals_.reset();
  DialogProtocols_.reset();
  Passwords_.reset();
  Protocols_.reset();
  Smm_.reset();
  Identity_.reset();
  Regions_.reset();
  PresetVariables();
  BuildSmm();
  InstallProtocols();
}

// The parser has held every value to the store's rules, so a refusal here
// is a fault of the emulator itself.
void ProfilePlatform::PresetVariables() {
  VariableStore &Store = Owner_.Variables();
  for (const ProfileVariable &Value : Description_.Variables) {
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

void ProfilePlatform::BuildSmm() {
  Regions_ = std::make_unique<SmmRegionTable>(Description_.SmmRegionPages);
  if (Regions_->RegionCount() != 0) {
    Owner_.Tables().InstallConfigurationTable(&gEdkiiPiSmmCommunicationRegionTableGuid, Regions_->Table());
  }
  Identity_ = std::make_unique<SmmIdentityHandler>(*Regions_, Owner_.Variables());
  Smm_ = std::make_unique<SmmCommunication>(*Regions_);
  const SmmPlatformAnswers Answers{Description_.HasClearPasswordJumper, Description_.JumperRemoved};
  Smm_->AddHandler(kSmmPlatformQueryGuid,
                   [Answers](std::span<UINT8> Message) { return HandlePlatformQuery(Answers, Message); });
  Smm_->AddHandler(kSmmIdentityGuid, [Handler = Identity_.get()](std::span<UINT8> Message) {
    return Handler->Handle(Message);
  });
}

void ProfilePlatform::InstallProtocols() {
  const ProfileProtocols &Wanted = Description_.Protocols;
  Protocols_ = std::make_unique<PlatformProtocols>(Description_.PlatformInfoBlock, Description_.SecurityState);
  if (Wanted.SmmCommunication) {
    Owner_.InstallProtocol(gEfiSmmCommunicationProtocolGuid, Smm_->Protocol());
  }
  if (Wanted.PlatformInfoBlock) {
    Owner_.InstallProtocol(gPlatformInfoBlockProtocolGuid, Protocols_->InfoBlockProtocol());
  }
  if (Wanted.SecurityState) {
    Owner_.InstallProtocol(gSecurityStateProtocolGuid, Protocols_->SecurityStateProtocol());
  }
  if (Wanted.QuestionHandlerRegistry) {
    Owner_.InstallProtocol(gQuestionHandlerRegistryProtocolGuid, Protocols_->RegistryProtocol());
  }
  BuildPasswordServices();
  InstallPasswordServices();
}

// The security state an earlier boot's password service left stands for
// the low byte of the profile's state.
void ProfilePlatform::BuildPasswordServices() {
  if (std::optional<UINT8> Left = PasswordService::StoredSecurityState(Owner_.Variables())) {
    Protocols_->SetSecurityState((Protocols_->SecurityState() & ~(UINT64)0xFF) | *Left);
  }
  PlatformProtocols *State = Protocols_.get();
  Passwords_ = std::make_unique<PasswordService>(
      Owner_.Variables(), Description_.Passwords, [State]() { return (UINT8)State->SecurityState(); },
      [State](UINT8 Low) { State->SetSecurityState((State->SecurityState() & ~(UINT64)0xFF) | Low); });
  DialogProtocols_ = std::make_unique<DialogProtocols>(Dialogs_, Owner_.BootServices());
  Signals_ = std::make_unique<PasswordSignals>();
}

namespace {

VOID EFIAPI WritePresenceFlagsAtEndOfDxe(EFI_EVENT Event, VOID *Context) {
  static_cast<PasswordService *>(Context)->WritePresenceFlags();
  Machine::Current().BootServices()->CloseEvent(Event);
}

}  // namespace

void ProfilePlatform::InstallPasswordServices() {
  const ProfileProtocols &Wanted = Description_.Protocols;
  if (Wanted.PasswordService) {
    Owner_.InstallProtocol(gPasswordServiceProtocolGuid, Passwords_->Protocol());
    EFI_EVENT Event = nullptr;
    Owner_.BootServices()->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, WritePresenceFlagsAtEndOfDxe,
                                         Passwords_.get(), &gEfiEndOfDxeEventGroupGuid, &Event);
  }
  if (Wanted.PasswordDialog) {
    Owner_.InstallProtocol(gPasswordDialogProtocolGuid, DialogProtocols_->PasswordDialog());
  }
  if (Wanted.SetupPopup) {
    Owner_.InstallProtocol(gSetupPopupProtocolGuid, DialogProtocols_->SetupPopup());
  }
  if (Wanted.PasswordPresenceNotify) {
    Owner_.InstallProtocol(gPasswordPresenceNotifyProtocolGuid, Signals_->PresenceNotify());
  }
  if (Wanted.AudioAlert) {
    Owner_.InstallProtocol(gAudioAlertProtocolGuid, Signals_->AudioAlert());
  }
}

}  // namespace emu
