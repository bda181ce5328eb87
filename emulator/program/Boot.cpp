/*
 * Prepares the machine for a run and boots it until the driver leaves no reset pending.
 * MakeMachine loads the profile, builds the machine from it, attaches the NVRAM and hands over any
 * scripted dialog answers, giving up with null at the first refusal. BootUntilSettled then works
 * on that machine, and passes the outcome of every boot to the caller's Report.
 */
#include "emulator/program/Boot.h"

#include <iostream>

#include "emulator/profile/Profile.h"
#include "emulator/profile/ProfilePlatform.h"

namespace setupsim {
namespace {

bool LoadPlatform(const Options &Parsed, emu::Profile &Platform, std::ostream &Info) {
  const std::string Path = Parsed.PlatformPath ? *Parsed.PlatformPath : DefaultProfilePath();
  std::string Error;
  if (!emu::LoadProfile(Path, Platform, Error)) {
    std::cerr << "setupsim: refusing the platform profile: " << Error << '\n';
    return false;
  }
  Info << "Platform: " << Path << '\n';
  return true;
}

bool AttachNvram(emu::Machine &Machine, const Options &Parsed, std::ostream &Info) {
  // Memory-only mode wins over an NVRAM path that was also given.
  if (Parsed.VolatileOnly) {
    Info << "NVRAM: none, variables are kept in memory only\n";
    return true;
  }
  std::string Error;
  // The default path can fail to resolve; Error then holds the reason, and no file is attached.
  std::optional<std::string> Path = Parsed.NvramPath ? Parsed.NvramPath : DefaultNvramPath(&Error);
  if (!Path) {
    std::cerr << "setupsim: " << Error << '\n';
    return false;
  }
  if (!Machine.AttachNvram(*Path, &Error)) {
    std::cerr << "setupsim: refusing the NVRAM file, left unchanged: " << Error << '\n';
    return false;
  }
  Info << "NVRAM: " << *Path << '\n';
  return true;
}

}  // namespace

std::unique_ptr<emu::Machine> MakeMachine(const Options &Parsed, std::ostream &Info) {
  emu::Profile Platform;
  if (!LoadPlatform(Parsed, Platform, Info)) {
    return nullptr;
  }
  emu::MachineOptions Settings;
  Settings.Platform = std::move(Platform);
  auto Machine = std::make_unique<emu::Machine>(std::move(Settings));
  if (!AttachNvram(*Machine, Parsed, Info)) {
    return nullptr;
  }
  if (Parsed.Answers) {  // checked when the command line was read
    std::vector<emu::DialogAnswer> Answers;
    std::string Ignored;
    emu::ParseDialogScript(*Parsed.Answers, &Answers, &Ignored);
    // The answers go in before BootUntilSettled is called, so they are in place for its first
    // boot.
    Machine->Platform()->Dialogs().Script(std::move(Answers));
  }
  return Machine;
}

std::optional<EFI_STATUS> BootUntilSettled(emu::Machine &Machine, bool Again, std::ostream &Info,
                                           const BootReport &Report) {
  EFI_STATUS Status = Again ? Machine.Reboot() : Machine.Boot();
  Report(Machine, Status);
  // Only a pending reset leads to another boot; an error status alone does not. Boots counts those
  // already done: with kMaxBoots at 4, reboots follow at 1, 2 and 3, and a reset still pending at
  // 4 ends the run without a status. A fourth boot that asks for nothing returns normally.
  for (unsigned Boots = 1; Machine.Runtime().ResetRequested(); Boots++) {
    if (Boots == kMaxBoots) {
      std::cerr << "setupsim: the driver asked for a reset in each of " << kMaxBoots << " boots; stopping\n";
      return std::nullopt;
    }
    std::string Said;
    Status = Machine.RebootAfterReset(&Said);
    Info << '\n' << Said << "\n\n";
    Report(Machine, Status);
  }
  return Status;
}

}  // namespace setupsim
