// The emulated notebook: its persistent parts (variables, clock, processor,
// CMOS, SMBIOS table, firmware volume, console) and, per boot, the boot
// services, the system table, the HII Database and the HII String protocol.
//
// A boot, as Boot() runs it, or step by step:
//   PowerOn()              restores the driver's module state, builds the
//                          boot services, the system table (runtime services
//                          bound to the machine's RuntimeState), and the
//                          platform's handles: console out, HII Database,
//                          HII String, SMBIOS (when the machine has a
//                          table), InfoStringProtocol, firmware volume, the
//                          Setup driver's image;
//   RunBeforeDriverHooks() lets a test or the program install platform
//                          protocols before the driver starts;
//   StartDriver()          calls the driver's entry point at TPL_APPLICATION
//                          and records its status;
//   SignalEndOfDxe()       signals the EFI_END_OF_DXE_EVENT_GROUP_GUID group;
//   InstallSystemInfoTrigger()
//                          installs SystemInfoTriggerProtocol, as the
//                          platform does before it launches Setup; the
//                          driver's notify on it fills the information lines;
//   RunAfterDriverHooks().
// Reboot() is the platform reset: volatile variables and the reset requests
// go, the boot-services state is built anew, and Boot() runs again on the
// same NVRAM.
//
// The UEFI services, the vendor protocols and SMM Communication arrive as
// plain function pointers without context (or with an interface pointer
// that must not be trusted), so they act on the one current machine: the
// one constructed and not yet destroyed. Only one machine may exist at a
// time. Machine::Current() is the only way the emulator's services reach
// their state: this boot's through the machine's boot state (Vendor(),
// Smm(), Protocols(), ...), what lasts across boots through its parts.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulator/uefi/ConsoleOut.h"
#include "emulator/uefi/Events.h"
#include "emulator/uefi/FaultLog.h"
#include "emulator/hii/HiiDatabase.h"
#include "emulator/hii/HiiString.h"
#include "emulator/uefi/Images.h"
#include "emulator/hardware/GraphicsOutput.h"
#include "emulator/hardware/IoPorts.h"
#include "emulator/uefi/Pool.h"
#include "emulator/hardware/Processor.h"
#include "emulator/profile/Profile.h"
#include "emulator/uefi/ProtocolDatabase.h"
#include "emulator/runtime/RuntimeServices.h"
#include "emulator/hardware/Smbios.h"
#include "emulator/uefi/SystemTable.h"
#include "emulator/runtime/VariableStore.h"

namespace emu {

class FormBrowser;
class InfoStringService;
struct SmmPlatformAnswers;
struct SmmServices;
struct VendorServices;

// The emulated firmware volume and the Setup driver's file in it.
inline constexpr EFI_GUID kFirmwareVolumeGuid = {
    0x398C1115, 0x9470, 0x4F5C, {0x94, 0xAD, 0x3F, 0x77, 0xE3, 0x2E, 0x27, 0x38}};
inline constexpr EFI_GUID kSetupDriverFileGuid = {
    0xAD146BF1, 0x0F2E, 0x402D, {0x95, 0x41, 0x11, 0x20, 0x6C, 0x63, 0x63, 0x03}};

struct MachineOptions {
  // The driver that StartDriver runs; empty: the Setup driver.
  ImageEntryPoint DriverEntry;
  // Console output also goes to standard output.
  bool EchoConsole = false;
  // The notebook the machine plays (ProfilePlatform.h): its vendor
  // protocols, SMM, CMOS, clock, processor and preset variables. None: a
  // bare machine without them.
  std::optional<Profile> Platform;
};

class ProfilePlatform;

class Machine {
 public:
  using Hook = std::function<void(Machine &)>;

  explicit Machine(MachineOptions Options = {});
  ~Machine();
  Machine(const Machine &) = delete;
  Machine &operator=(const Machine &) = delete;

  static Machine &Current();  // aborts when there is none
  static Machine *CurrentOrNull();

  // Keeps the non-volatile variables in the NVRAM file at Path. A malformed
  // file is refused, untouched: false, with the file and the fault in
  // *Error.
  bool AttachNvram(const std::string &Path, std::string *Error);

  // The boot and its steps.
  EFI_STATUS Boot();
  EFI_STATUS Reboot();
  // A ResetSystem call ends the boot: from then on ResetPending() holds,
  // and whoever plays the platform (the browser's presenter, setupsim)
  // stops and calls RebootAfterReset, which reboots on the same NVRAM and
  // CMOS, volatile variables gone, and says so in *Said.
  bool ResetPending() const { return Runtime_.ResetRequested(); }
  EFI_STATUS RebootAfterReset(std::string *Said);
  void PowerOn();
  void RunBeforeDriverHooks();
  EFI_STATUS StartDriver();
  void SignalEndOfDxe();
  void InstallSystemInfoTrigger();  // once per boot; Boot() runs it after END_OF_DXE
  void RunAfterDriverHooks();
  void AddBeforeDriverHook(Hook Step) { BeforeHooks_.push_back(std::move(Step)); }
  void AddAfterDriverHook(Hook Step) { AfterHooks_.push_back(std::move(Step)); }

  bool IsPoweredOn() const { return Boot_ != nullptr; }
  unsigned BootCount() const { return BootCount_; }  // PowerOn calls so far
  std::optional<EFI_STATUS> DriverStatus() const { return DriverStatus_; }
  // The variables as StartDriver found them, for telling what the boot wrote.
  const std::vector<Variable> &VariablesBeforeDriver() const { return VariablesBefore_; }

  // A new handle carrying one protocol, for hooks that play the platform.
  EFI_HANDLE InstallProtocol(const EFI_GUID &Protocol, VOID *Interface);

  // This boot's state, from PowerOn on.
  EFI_SYSTEM_TABLE *SystemTable();
  EFI_BOOT_SERVICES *BootServices();
  EFI_RUNTIME_SERVICES *RuntimeServices();
  emu::SystemTable &Tables();
  PoolAllocator &Pool();
  EventManager &Events();
  ProtocolDatabase &Protocols();
  ImageLoader &Images();
  HiiDatabase &Hii();
  FormBrowser &Browser();  // Form Browser2 and its engine, installed at power-on
  HiiString &HiiStrings();
  InfoStringService &InfoStrings();  // Vendor().InfoString
  // The vendor protocols' state (VendorServices.h), built at every power-on.
  VendorServices &Vendor();
  // This boot's SMM: null until StartSmm, and on a bare machine, whose
  // power-on starts none.
  SmmServices *Smm();
  // Builds this boot's SMM, once a boot (the profile's platform does at
  // power-on); installs nothing.
  SmmServices &StartSmm(const std::vector<UINT32> &RegionPages, const SmmPlatformAnswers &Answers);
  EFI_HANDLE DriverImageHandle();
  EFI_HANDLE ConsoleOutHandle();
  EFI_HANDLE HiiDatabaseHandle();
  EFI_HANDLE SystemInfoTriggerHandle();  // null until InstallSystemInfoTrigger
  UINT64 StalledMicroseconds();
  void Stall(UINTN Microseconds);
  UINT64 NextMonotonicCount();

  // The machine's own parts, kept across reboots.
  VariableStore &Variables() { return Variables_; }
  RuntimeState &Runtime() { return Runtime_; }
  FirmwareVolume &Volume() { return Volume_; }
  ConsoleOut &Console() { return Console_; }
  Processor &Cpu() { return Cpu_; }
  SmbiosService &Smbios() { return Smbios_; }
  IoPorts &Io() { return Io_; }
  GraphicsOutput &Graphics() { return Graphics_; }  // on the console handle when it has modes
  FaultLog &Faults() { return Faults_; }
  // The platform of MachineOptions::Platform; null on a bare machine.
  ProfilePlatform *Platform() { return Platform_.get(); }

 private:
  struct BootState;
  BootState &State();

  MachineOptions Options_;
  FaultLog Faults_;
  VariableStore Variables_;
  RuntimeState Runtime_;
  FirmwareVolume Volume_;
  ConsoleOut Console_;
  Processor Cpu_;
  SmbiosService Smbios_;
  IoPorts Io_;
  GraphicsOutput Graphics_;
  std::vector<Hook> BeforeHooks_;
  std::vector<Hook> AfterHooks_;
  std::unique_ptr<ProfilePlatform> Platform_;
  std::unique_ptr<BootState> Boot_;
  unsigned BootCount_ = 0;
  UINT64 HiiHandleSerial_ = 0;  // HII handles of every boot, never given twice
  std::optional<EFI_STATUS> DriverStatus_;
  std::vector<Variable> VariablesBefore_;
};

}  // namespace emu
