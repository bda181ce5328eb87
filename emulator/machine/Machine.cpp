/*
 * Takes one emulated UEFI machine through its boots. What survives a reboot is held by Machine
 * itself, while the state of a single boot sits in BootState, which PowerOn discards and builds
 * anew. The accessors reach that state through State(), which aborts before the first PowerOn.
 * Firmware services that get no context find the machine through one global pointer, set by the
 * constructor and cleared by the destructor. Boot strings the steps together around the driver's
 * entry point, and Reboot clears the volatile state before running it again.
 */
#include "emulator/machine/Machine.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>

#include "emulator/uefi/BootServices.h"
#include "emulator/hii/ConfigRouting.h"
#include "emulator/browser/FormBrowser.h"
#include "emulator/uefi/ModuleState.h"
#include "emulator/profile/ProfilePlatform.h"
#include "emulator/smm/SmmServices.h"
#include "emulator/vendor/VendorServices.h"
#include "startup/Setup.h"

namespace emu {
namespace {

Machine *CurrentMachine = nullptr;

// Aborts without unwinding, so no destructors run. Being noreturn, it lets State() and Current()
// dereference right after their null checks.
[[noreturn]] void Die(const char *Why) {
  std::fprintf(stderr, "emulated machine: %s\n", Why);
  std::abort();
}

}  // namespace

// Everything that lasts one boot, in the order it is built.
struct Machine::BootState {
  // Members are built in declaration order, whatever the order of this list, and destroyed in
  // reverse. Protocols needs Events and Pool, and Images needs Protocols, so moving a declaration
  // can hand a constructor an object that does not exist yet.
  explicit BootState(Machine &Owner)
      : Events(Owner.Faults_),
        Pool(Owner.Faults_),
        Protocols(Events, Pool, Owner.Faults_),
        Images(Protocols, Owner.Volume_, Owner.Faults_),
        System(&BootServicesTable, Owner.Runtime_.Table()),
        Hii(&Owner.HiiHandleSerial_) {
    // Images is built before System, so it can get the table only here.
    Images.SetSystemTable(System.Table());
  }

  EventManager Events;
  PoolAllocator Pool;
  ProtocolDatabase Protocols;
  ImageLoader Images;
  // System keeps to this table by address, so it has to be declared, and filled, ahead of System.
  EFI_BOOT_SERVICES BootServicesTable = [] {
    EFI_BOOT_SERVICES Table;
    FillBootServices(&Table);
    return Table;
  }();
  emu::SystemTable System;
  // Draws its handles from a counter in Machine, so numbering runs on across boots instead of
  // starting over.
  HiiDatabase Hii;
  HiiString HiiStrings{Hii};
  VendorServices Vendor;
  std::unique_ptr<SmmServices> Smm;  // from StartSmm on
  std::unique_ptr<FormBrowser> Browser;
  EFI_HANDLE ConsoleOutHandle = nullptr;
  EFI_HANDLE HiiDatabaseHandle = nullptr;
  EFI_HANDLE DriverImageHandle = nullptr;
  UINT64 StalledMicroseconds = 0;
  UINT32 MonotonicLow = 0;
};

Machine::Machine(MachineOptions Options)
    : Options_(std::move(Options)),
      Runtime_(Variables_, &Faults_),
      Volume_(kFirmwareVolumeGuid),
      Console_(Options_.EchoConsole),
      Cpu_(Faults_) {
  if (CurrentMachine != nullptr) {
    Die("a second machine while one exists");
  }
  // Set before the platform is built below, so that Current() already works in ProfilePlatform's
  // constructor.
  CurrentMachine = this;
  // The extended CMOS outlives the program in the NVRAM file.
  Io_.SetCmosObserver([this](const std::array<UINT8, 256> &Cmos) {
    Variables_.Preset(kExtendedCmosVariableName, kEmulatedPlatformVariableGuid,
                      EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS, Cmos);
  });
  if (Options_.Platform) {
    Platform_ = std::make_unique<ProfilePlatform>(*Options_.Platform, *this);
  }
  std::string SmbiosFault;
  if (Options_.Platform && !Smbios_.SetTable(Options_.Platform->SmbiosTable, SmbiosFault)) {
    Die(("the profile's SMBIOS table is malformed: " + SmbiosFault).c_str());
  }
}

Machine::~Machine() {
  // Goes first, while the machine's parts still exist and Current() still answers. State() does
  // not: reset() nulls Boot_ before it deletes the old state, so teardown code must not call it.
  Boot_.reset();
  CurrentMachine = nullptr;
}

Machine &Machine::Current() {
  if (CurrentMachine == nullptr) {
    Die("a firmware service was called with no machine");
  }
  return *CurrentMachine;
}

Machine *Machine::CurrentOrNull() { return CurrentMachine; }

// The CMOS that the file kept wins over the profile's: it is what the
// battery held.
bool Machine::AttachNvram(const std::string &Path, std::string *Error) {
  if (!Variables_.AttachFile(Path, Error)) {
    return false;
  }
  const Variable *Cmos = Variables_.Find(kExtendedCmosVariableName, kEmulatedPlatformVariableGuid);
  // A variable of another size is ignored and the CMOS stays as it was; a missing one is no error
  // either, as in a new file.
  if (Cmos != nullptr && Cmos->Data.size() == Io_.ExtendedCmos().size()) {
    std::copy(Cmos->Data.begin(), Cmos->Data.end(), Io_.ExtendedCmos().begin());
  }
  return true;
}

Machine::BootState &Machine::State() {
  if (Boot_ == nullptr) {
    Die("boot-services state used before PowerOn");
  }
  return *Boot_;
}

// ---------------------------------------------------------------------------
// The boot

void Machine::PowerOn() {
  // The old boot is destroyed before the driver's module state is restored. Assigning the new
  // BootState alone would build it while the old one still existed.
  Boot_.reset();
  module_state::Restore();
  Boot_ = std::make_unique<BootState>(*this);
  // The first boot is number 1, so its first monotonic count is 0x100000000.
  BootCount_++;
  DriverStatus_.reset();
  VariablesBefore_.clear();

  BootState &Boot = *Boot_;
  Boot.ConsoleOutHandle = InstallProtocol(gEfiSimpleTextOutProtocolGuid, Console_.Protocol());
  Boot.System.SetConsoleOut(Boot.ConsoleOutHandle, Console_.Protocol());
  Graphics_.PowerOn();
  if (Graphics_.HasModes()) {
    // Passing the existing handle adds the protocol to the console's handle; a null one would
    // create a new handle.
    Boot.Protocols.InstallProtocolInterface(&Boot.ConsoleOutHandle, &gEfiGraphicsOutputProtocolGuid,
                                            EFI_NATIVE_INTERFACE, Graphics_.Protocol());
  }
  Boot.HiiDatabaseHandle = InstallProtocol(gEfiHiiDatabaseProtocolGuid, Boot.Hii.Protocol());
  InstallProtocol(gEfiHiiStringProtocolGuid, Boot.HiiStrings.Protocol());
  InstallConfigRouting(*this);
  // Built here, not in BootState's constructor: Boot_ is still null while that runs, and State()
  // would abort.
  Boot.Browser = std::make_unique<FormBrowser>(*this);
  Boot.Browser->Install();
  Smbios_.Publish(Boot.Protocols, Boot.System);
  InstallProtocol(gInfoStringProtocolGuid, &Boot.Vendor.InfoString.Protocol);
  Boot.Images.InstallVolumeHandle();
  Boot.DriverImageHandle = Boot.Images.AddDispatchedImage(kSetupDriverFileGuid);
  // Comes last, so the platform finds the handles above already installed.
  if (Platform_) {
    Platform_->PowerOn();
  }
}

void Machine::RunBeforeDriverHooks() {
  // Hooks stay registered and run again at every reboot. A step must not add a hook to the list
  // being walked: the vector may reallocate under the loop.
  for (const Hook &Step : BeforeHooks_) {
    Step(*this);
  }
}

EFI_STATUS Machine::StartDriver() {
  BootState &Boot = State();
  // Taken after the before-driver hooks, so in a normal boot their writes do not count as the
  // driver's.
  VariablesBefore_ = Variables_.Variables();
  ImageEntryPoint Entry = Options_.DriverEntry ? Options_.DriverEntry : ImageEntryPoint(SetupDriverEntryPoint);
  EFI_STATUS Status = Entry(Boot.DriverImageHandle, Boot.System.Table());
  DriverStatus_ = Status;
  // A driver that returns without restoring the TPL is logged as a fault, but its status stands
  // and the boot goes on. The level is printed in decimal: TPL_NOTIFY shows as 16.
  if (Boot.Events.CurrentTpl() != TPL_APPLICATION) {
    Faults_.Record(FaultArea::Events, "the driver's entry point returned at TPL " +
                                          std::to_string(Boot.Events.CurrentTpl()));
  }
  return Status;
}

void Machine::SignalEndOfDxe() { State().Events.SignalGroup(gEfiEndOfDxeEventGroupGuid); }

void Machine::InstallSystemInfoTrigger() {
  BootState &Boot = State();
  SystemInfoTriggerService &Trigger = Boot.Vendor.SystemInfoTrigger;
  // A second call in the same boot does nothing, so the driver's notify is not triggered by
  // another install.
  if (Trigger.Handle == nullptr) {
    Trigger.Handle = InstallProtocol(gSystemInfoTriggerProtocolGuid, &Trigger.Protocol);
  }
}

void Machine::RunAfterDriverHooks() {
  for (const Hook &Step : AfterHooks_) {
    Step(*this);
  }
}

EFI_STATUS Machine::Boot() {
  PowerOn();
  RunBeforeDriverHooks();
  // A failing status does not cut the boot short: the remaining steps run and the caller gets the
  // status at the end.
  EFI_STATUS Status = StartDriver();
  SignalEndOfDxe();
  InstallSystemInfoTrigger();
  RunAfterDriverHooks();
  return Status;
}

EFI_STATUS Machine::Reboot() {
  Variables_.Reset();
  Runtime_.ClearResets();
  return Boot();
}

EFI_STATUS Machine::RebootAfterReset(std::string *Said) {
  if (Said != nullptr) {
    static const char *const Kinds[] = {"a cold", "a warm", "a shutdown", "a platform-specific"};
    std::string Who = "The notebook restarts";
    if (!Runtime_.Resets().empty()) {
      // The text is made before Reboot, which clears the requests. Only the first request counts:
      // type 1 reads "a warm reset", type 7 "an unknown reset". A shutdown boots again too.
      const unsigned Type = (unsigned)Runtime_.Resets().front().Type;
      Who = std::string("The driver asked for ") + (Type < 4 ? Kinds[Type] : "an unknown") + " reset";
    }
    *Said = Who + ": booting again on the same NVRAM and CMOS, volatile variables gone.";
  }
  return Reboot();
}

// The null handle asks for a new one. Interface is registered by pointer, so it must outlive this
// boot.
EFI_HANDLE Machine::InstallProtocol(const EFI_GUID &Protocol, VOID *Interface) {
  EFI_HANDLE Handle = nullptr;
  State().Protocols.InstallProtocolInterface(&Handle, &Protocol, EFI_NATIVE_INTERFACE, Interface);
  return Handle;
}

// ---------------------------------------------------------------------------
// This boot's state

EFI_SYSTEM_TABLE *Machine::SystemTable() { return State().System.Table(); }
// What these accessors return belongs to the current boot; fetch it again after a PowerOn, which
// destroys the old objects.
EFI_BOOT_SERVICES *Machine::BootServices() { return &State().BootServicesTable; }
EFI_RUNTIME_SERVICES *Machine::RuntimeServices() { return State().System.Table()->RuntimeServices; }
emu::SystemTable &Machine::Tables() { return State().System; }
PoolAllocator &Machine::Pool() { return State().Pool; }
EventManager &Machine::Events() { return State().Events; }
ProtocolDatabase &Machine::Protocols() { return State().Protocols; }
ImageLoader &Machine::Images() { return State().Images; }
FormBrowser &Machine::Browser() { return *State().Browser; }

HiiDatabase &Machine::Hii() { return State().Hii; }
HiiString &Machine::HiiStrings() { return State().HiiStrings; }
InfoStringService &Machine::InfoStrings() { return State().Vendor.InfoString; }
VendorServices &Machine::Vendor() { return State().Vendor; }
SmmServices *Machine::Smm() { return State().Smm.get(); }

SmmServices &Machine::StartSmm(const std::vector<UINT32> &RegionPages, const SmmPlatformAnswers &Answers) {
  BootState &Boot = State();
  if (Boot.Smm != nullptr) {
    Die("SMM started twice in one boot");
  }
  // Gets the machine's own variable store and fault log, so what SMM changes there outlasts this
  // boot, though the SMM object does not.
  Boot.Smm = std::make_unique<SmmServices>(RegionPages, Answers, Variables_, Faults_);
  return *Boot.Smm;
}
EFI_HANDLE Machine::DriverImageHandle() { return State().DriverImageHandle; }
EFI_HANDLE Machine::ConsoleOutHandle() { return State().ConsoleOutHandle; }
EFI_HANDLE Machine::HiiDatabaseHandle() { return State().HiiDatabaseHandle; }
EFI_HANDLE Machine::SystemInfoTriggerHandle() { return State().Vendor.SystemInfoTrigger.Handle; }
UINT64 Machine::StalledMicroseconds() { return State().StalledMicroseconds; }
// Only adds up the time; nothing waits.
void Machine::Stall(UINTN Microseconds) { State().StalledMicroseconds += Microseconds; }

// The high 32 bits count the boots, the low ones the calls within a boot.
UINT64 Machine::NextMonotonicCount() { return ((UINT64)BootCount_ << 32) | State().MonotonicLow++; }

}  // namespace emu
