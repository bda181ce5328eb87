// The measured operations on the default emulated notebook.
#include "bench/Scenarios.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <tuple>

#include "emulator/hii/ConfigRouting.h"
#include "emulator/hii/ConfigString.h"
#include "emulator/machine/Machine.h"
#include "emulator/profile/Profile.h"
#include "emulator/screen/SetupSession.h"
#include "emulator/uefi/DevicePaths.h"
#include "actions/Popups.h"
#include "lib/HiiStrings.h"
#include "platform/SetupProtocols.h"
#include "startup/Setup.h"

// Builds the operations to be measured, each a Scenario whose Prepare does the set-up and whose
// Run does the work that counts. MakeScenario finds a name in kScenarios and makes a new,
// unprepared object. Machines come from MachineAt, which replaces the one in TheMachine and brings
// it to a chosen step, so references into the earlier machine become stale. Scenarios that use up
// a machine's state take a new one for each run; the others prepare once and rely on no other
// scenario replacing theirs. Set-up that fails ends the process through Fail.
extern "C" const UINT8 SetupStringBlock[];
extern "C" const UINT8 UefiDriversFormBlock[];
extern "C" const UINT8 AdvancedFormBlock[];
extern "C" const UINT8 SecurityFormBlock[];
extern "C" const UINT8 MainFormBlock[];

namespace bench {
namespace {

// Exits with a non-zero status, so in the child under callgrind a failed set-up reaches
// CountInstructions as a failed run and gives no count.
[[noreturn]] void Fail(const std::string &Why) {
  std::fprintf(stderr, "setup_bench: %s\n", Why.c_str());
  std::exit(2);
}

// The profile is read and parsed on the first call; later machines are made from the same parsed
// object.
const emu::Profile &Notebook() {
  static const emu::Profile Parsed = [] {
    emu::Profile Loaded;
    std::string Error;
    if (!emu::LoadProfile(SETUP_SOURCE_DIR "/emulator/profiles/notebook.profile", Loaded, Error)) {
      Fail("the default notebook's profile: " + Error);
    }
    return Loaded;
  }();
  return Parsed;
}

// The one machine of the process (only one may exist at a time).
std::unique_ptr<emu::Machine> TheMachine;

emu::Machine &NewMachine() {
  // The old machine must be gone before the new one is built. The assignment alone would construct
  // the second while the first still existed.
  TheMachine.reset();
  TheMachine = std::make_unique<emu::Machine>(emu::MachineOptions{.DriverEntry = {}, .EchoConsole = false, .Platform = Notebook()});
  return *TheMachine;
}

// BeforeDriver is powered on with the before-driver hooks run; BeforeTrigger has also started the
// driver and signalled the end of DXE; Booted has gone through the whole of Boot.
enum class Step { BeforeDriver, BeforeTrigger, Booted };

// Before sees the new machine ahead of power-on, which is the place to preset variables that the
// boot should find. The reference returned holds until the next call, which destroys the machine.
emu::Machine &MachineAt(Step Where, const std::function<void(emu::Machine &)> &Before = {}) {
  emu::Machine &M = NewMachine();
  if (Before) Before(M);
  if (Where == Step::Booted) {
    if (M.Boot() != EFI_SUCCESS) Fail("the notebook does not boot");
    return M;
  }
  M.PowerOn();
  M.RunBeforeDriverHooks();
  if (Where == Step::BeforeTrigger) {
    if (M.StartDriver() != EFI_SUCCESS) Fail("the driver does not start");
    M.SignalEndOfDxe();
  }
  return M;
}

// ---------------------------------------------------------------------------
// Start-up

class EntryPoint : public Scenario {
 public:
  explicit EntryPoint(bool EndOfDxe) : EndOfDxe_(EndOfDxe) {}
  // Run starts the driver, so each run needs a machine on which it has not been started yet.
  void Prepare() override { Machine_ = &MachineAt(Step::BeforeDriver); }
  void Run() override {
    Machine_->StartDriver();
    if (EndOfDxe_) Machine_->SignalEndOfDxe();
  }

 private:
  bool EndOfDxe_;
  emu::Machine *Machine_ = nullptr;
};

// The floor of start-up: the five package lists, as the database holds
// them, copied once.
class PackageListCopy : public Scenario {
 public:
  void Prepare() override {
    // The exported bytes live in this object's own vectors, not in the machine, so one preparation
    // serves every later run.
    if (!Sources_.empty()) return;
    emu::Machine &M = MachineAt(Step::BeforeTrigger);
    for (const emu::HiiPackageList &List : M.Hii().PackageLists()) {
      Sources_.push_back(M.Hii().Export(List.Handle));
      // The destination gets its full size here, which leaves Run with the copying alone and no
      // allocation.
      Copies_.emplace_back(Sources_.back().size());
    }
    if (Sources_.size() != 5) Fail("the driver did not publish five package lists");
  }
  void Run() override {
    for (size_t Index = 0; Index < Sources_.size(); Index++) {
      std::memcpy(Copies_[Index].data(), Sources_[Index].data(), Sources_[Index].size());
    }
    // Nothing reads the copies, so the compiler could drop them as dead stores. This empty
    // statement claims to read memory and keeps them.
    asm volatile("" : : "r"(Copies_.data()) : "memory");
  }

 private:
  std::vector<std::vector<UINT8>> Sources_, Copies_;
};

// ---------------------------------------------------------------------------
// The information refresh, and the writes that are its floor

class Refresh : public Scenario {
 public:
  // Installing the trigger is what Run measures, so each run gets a machine that has not had it
  // yet.
  void Prepare() override { Machine_ = &MachineAt(Step::BeforeTrigger); }
  void Run() override { Machine_->InstallSystemInfoTrigger(); }

 private:
  emu::Machine *Machine_ = nullptr;
};

// Every string of every list in every language, by list GUID.
using StringKey = std::tuple<std::string, EFI_STRING_ID, std::string>;  // GUID bytes, id, language
// The key holds the GUID's bytes and not the list's handle, because a handle belongs to one
// machine while the GUID finds the same list in the next.
std::map<StringKey, std::u16string> AllStrings(emu::Machine &M) {
  std::map<StringKey, std::u16string> Found;
  for (const emu::HiiPackageList &List : M.Hii().PackageLists()) {
    std::string Guid(reinterpret_cast<const char *>(&List.Guid), sizeof(List.Guid));
    for (const std::string &Language : M.HiiStrings().Languages(List.Handle)) {
      // Ids are probed one by one from 1 to 0x600 (1536), and those without a text in this
      // language are skipped. A string with a higher id would not be seen.
      for (UINT32 Id = 1; Id <= 0x600; Id++) {
        if (std::optional<std::u16string> Text = M.HiiStrings().Read(List.Handle, EFI_STRING_ID(Id), Language)) {
          Found[{Guid, EFI_STRING_ID(Id), Language}] = *Text;
        }
      }
    }
  }
  return Found;
}

// Replays just the string changes that a refresh makes, without the work of finding out the
// values. The changes are found once, and their list handles are looked up again for every new
// machine.
class RefreshWrites : public Scenario {
 public:
  void Prepare() override {
    // This has to come before the machine below is made, since FindWrites makes a machine of its
    // own that the next MachineAt destroys.
    if (Writes_.empty()) FindWrites();
    emu::Machine &M = MachineAt(Step::BeforeTrigger);
    Machine_ = &M;
    // The handles from the last preparation belong to a machine that no longer exists. Looking
    // them up here also keeps the search out of Run.
    Resolved_.clear();
    for (const Write &Each : Writes_) {
      const emu::HiiPackageList *List = nullptr;
      for (const emu::HiiPackageList &Candidate : M.Hii().PackageLists()) {
        if (std::memcmp(&Candidate.Guid, Each.Guid.data(), sizeof(EFI_GUID)) == 0) List = &Candidate;
      }
      if (List == nullptr) Fail("a list of the refresh is missing");
      Resolved_.push_back({List->Handle, Each.Id, Each.Language, Each.Text});
    }
  }
  void Run() override {
    for (const Resolved &Each : Resolved_) {
      Machine_->HiiStrings().SetString(Each.Handle, Each.Id, Each.Language.c_str(),
                                       reinterpret_cast<const CHAR16 *>(Each.Text.c_str()));
    }
  }
  size_t Count() const { return Writes_.size(); }

 private:
  struct Write {
    std::string Guid;
    EFI_STRING_ID Id;
    std::string Language;
    std::u16string Text;
  };
  struct Resolved {
    EFI_HII_HANDLE Handle;
    EFI_STRING_ID Id;
    std::string Language;
    std::u16string Text;
  };

  // The strings that the refresh changes, with their final texts.
  void FindWrites() {
    emu::Machine &M = MachineAt(Step::BeforeTrigger);
    std::map<StringKey, std::u16string> Before = AllStrings(M);
    M.InstallSystemInfoTrigger();
    for (const auto &[Key, Text] : AllStrings(M)) {
      auto Old = Before.find(Key);
      // A string counts when it is new or its text differs: "A" that became "B" is kept with "B",
      // while "A" that was written again as "A" leaves no trace.
      if (Old == Before.end() || Old->second != Text) {
        Writes_.push_back({std::get<0>(Key), std::get<1>(Key), std::get<2>(Key), Text});
      }
    }
    if (Writes_.empty()) Fail("the refresh changed no string");
  }

  std::vector<Write> Writes_;
  std::vector<Resolved> Resolved_;
  emu::Machine *Machine_ = nullptr;
};

// ---------------------------------------------------------------------------
// The round trip of the largest store, and its bare conversions

constexpr char16_t kLargestStore[] = u"KqRemoteDiagnosticsSettings";
constexpr UINTN kLargestStoreSize = 2053;

// The set-up shared by the round trips and the bare conversions: a booted machine with the store
// in it, a request for the whole store, its bytes, and the protocols to call. Derived classes add
// their Run and, where needed, a first check.
class LargestStore : public Scenario {
 public:
  void Prepare() override {
    // A filled request marks the set-up as done. The same machine then serves all runs.
    if (!Request_.empty()) return;
    // The notebook keeps no such store until it is first saved: the bench
    // gives it one, of bytes that vary.
    std::vector<UINT8> Stored(kLargestStoreSize);
    // The product wraps at 256: index 36 gives 252 and index 37 gives 3.
    for (size_t Index = 0; Index < Stored.size(); Index++) Stored[Index] = UINT8(Index * 7);
    // The variable is preset before the boot, so the driver starts with the store already there.
    emu::Machine &M = MachineAt(Step::Booted, [&](emu::Machine &Fresh) {
      Fresh.Variables().Preset(kLargestStore, gSetupVariableGuid,
                               EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS |
                                   EFI_VARIABLE_RUNTIME_ACCESS,
                               Stored);
    });
    const emu::HiiPackageList *List = M.Hii().Find(GetFormSetHiiHandle(&gAdvancedFormSetGuid));
    if (List == nullptr) Fail("no Advanced form set");
    VOID *Path = nullptr;
    if (M.BootServices()->HandleProtocol(List->DriverHandle, &gEfiDevicePathProtocolGuid, &Path) != EFI_SUCCESS) {
      Fail("the Advanced form set has no device path");
    }
    std::vector<UINT8> PathBytes = emu::DevicePathBytes(static_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Path));
    // The request covers the store as one element, from offset 0 over its full width; 2053 is
    // 0x805.
    Request_ = emu::config::ConfigHeader(gSetupVariableGuid, kLargestStore, PathBytes) + u"&OFFSET=0&WIDTH=" +
               emu::config::NumberToHex(kLargestStoreSize, 4);
    // The block starts as zeros at full size, so a store that is missing or shorter after the boot
    // leaves zeros in the rest.
    Block_.assign(kLargestStoreSize, 0);
    if (const emu::Variable *Stored = M.Variables().Find(kLargestStore, gSetupVariableGuid)) {
      std::memcpy(Block_.data(), Stored->Data.data(), std::min(Stored->Data.size(), Block_.size()));
    }
    Routing_ = emu::ConfigRoutingProtocol();
    Bs_ = M.BootServices();
    VOID *Access = nullptr;
    if (Bs_->HandleProtocol(List->DriverHandle, &gEfiHiiConfigAccessProtocolGuid, &Access) != EFI_SUCCESS) {
      Fail("the Advanced form set has no Config Access instance");
    }
    Access_ = static_cast<EFI_HII_CONFIG_ACCESS_PROTOCOL *>(Access);
  }

 protected:
  // The pointer goes into Request_, which stays the owner and supplies the terminating null.
  CHAR16 *Request() { return reinterpret_cast<CHAR16 *>(Request_.data()); }
  std::u16string Request_;
  std::vector<UINT8> Block_;
  EFI_HII_CONFIG_ROUTING_PROTOCOL *Routing_ = nullptr;
  EFI_HII_CONFIG_ACCESS_PROTOCOL *Access_ = nullptr;
  EFI_BOOT_SERVICES *Bs_ = nullptr;
};

// The driver's own members, called as the routing calls them once it has
// found the instance: the driver's work over the conversions it calls.
class DriverRoundTrip : public LargestStore {
 public:
  void Prepare() override {
    LargestStore::Prepare();
    // Run ignores the statuses, so one round trip is checked here, outside the measurement.
    // Otherwise a failing call could pass for a fast one.
    if (!Checked_) {
      Checked_ = true;
      EFI_STRING Progress = nullptr, Results = nullptr;
      EFI_STATUS Extracted = Access_->ExtractConfig(Access_, Request(), &Progress, &Results);
      // Results is routed only after a successful extraction; a failure is carried on as the
      // status to test.
      EFI_STATUS Routed = Extracted == EFI_SUCCESS ? Access_->RouteConfig(Access_, Results, &Progress) : Extracted;
      if (Routed != EFI_SUCCESS) Fail("the driver's round trip of the largest store fails");
      Bs_->FreePool(Results);
    }
  }
  void Run() override {
    EFI_STRING Progress = nullptr, Results = nullptr;
    Access_->ExtractConfig(Access_, Request(), &Progress, &Results);
    Access_->RouteConfig(Access_, Results, &Progress);
    // The results are a pool buffer that the caller owns. Freeing it is part of the measured work
    // and keeps runs from piling up memory.
    Bs_->FreePool(Results);
  }

 private:
  bool Checked_ = false;
};

// The routing's ExtractConfig appends the store's default sections (each
// starting with its own "&GUID=" header) after the current settings. A
// browser routes back only the settings, and the routing refuses a
// RouteConfig that carries default sections, so the round trip cuts them off.
void CutDefaultSections(EFI_STRING Results) {
  static const char16_t Header[] = u"&GUID=";
  // The settings' own header opens the string as "GUID=" without an ampersand, so it does not
  // match: "GUID=1&NAME=2&GUID=3" becomes "GUID=1&NAME=2". The inner comparison cannot pass the
  // end, as the terminator differs from every character of Header.
  for (CHAR16 *At = Results; *At != 0; At++) {
    UINTN Matched = 0;
    while (Header[Matched] != 0 && At[Matched] == Header[Matched]) Matched++;
    if (Header[Matched] == 0) {
      *At = 0;
      return;
    }
  }
}

// The same round trip as DriverRoundTrip, but entered through the routing protocol, so that
// finding the driver's instance from the request's header is measured too.
class RoundTrip : public LargestStore {
 public:
  void Prepare() override {
    LargestStore::Prepare();
    if (!Checked_) {
      Checked_ = true;
      EFI_STRING Progress = nullptr, Results = nullptr;
      EFI_STATUS Extracted = Routing_->ExtractConfig(Routing_, Request(), &Progress, &Results);
      if (Extracted == EFI_SUCCESS) CutDefaultSections(Results);
      EFI_STATUS Routed = Extracted == EFI_SUCCESS ? Routing_->RouteConfig(Routing_, Results, &Progress) : Extracted;
      if (Routed != EFI_SUCCESS) {
        // When the extraction fails, both numbers are its status, because routing was not tried.
        Fail("the round trip of the largest store fails: " + std::to_string(Extracted) + ", " +
             std::to_string(Routed));
      }
      Bs_->FreePool(Results);
    }
  }
  void Run() override {
    EFI_STRING Progress = nullptr, Results = nullptr;
    Routing_->ExtractConfig(Routing_, Request(), &Progress, &Results);
    CutDefaultSections(Results);
    Routing_->RouteConfig(Routing_, Results, &Progress);
    Bs_->FreePool(Results);
  }

 private:
  bool Checked_ = false;
};

// Converts the store to a configuration string and back on plain buffers, with no call to the
// driver's Config Access members, which makes it the comparison for the round trips.
class BareConversions : public LargestStore {
 public:
  void Run() override {
    EFI_STRING Progress = nullptr, Config = nullptr;
    Routing_->BlockToConfig(Routing_, Request(), Block_.data(), Block_.size(), &Config, &Progress);
    // ConfigToBlock takes the buffer's size through this variable and writes to it as well, so it
    // is set again for each run.
    UINTN Size = Out_.size();
    Routing_->ConfigToBlock(Routing_, Config, Out_.data(), &Size, &Progress);
    Bs_->FreePool(Config);
  }

 private:
  std::vector<UINT8> Out_ = std::vector<UINT8>(kLargestStoreSize);
};

// ---------------------------------------------------------------------------

class FetchString : public Scenario {
 public:
  void Prepare() override {
    // Fetching leaves the machine fit for the next fetch, so it is booted and checked once.
    if (Machine_ != nullptr) return;
    Machine_ = &MachineAt(Step::Booted);
    CHAR16 *Text = FetchSetupString(1);
    if (Text == nullptr) Fail("FetchSetupString finds no string 1");
    Machine_->BootServices()->FreePool(Text);
  }
  // Each fetch returns a new pool buffer, so the figure includes freeing it.
  void Run() override { Machine_->BootServices()->FreePool(FetchSetupString(1)); }

 private:
  emu::Machine *Machine_ = nullptr;
};

// ---------------------------------------------------------------------------
// The Setup program: a key and the redrawn screen on the largest form,
// Advanced's Port Options (the USB block)

class KeyToScreen : public Scenario {
 public:
  void Prepare() override {
    if (Session_) return;
    emu::Machine &M = MachineAt(Step::Booted);
    using setupscreen::Key;
    // The script is nine keys: Right twice, Down six times, then Enter. The count of Down keys
    // depends on the order of the items in the menu.
    std::vector<setupscreen::KeyPress> Keys = {{Key::Right}, {Key::Right}};
    Keys.insert(Keys.end(), 6, {Key::Down});
    Keys.push_back({Key::Enter});
    Front_ = std::make_unique<setupscreen::ScriptFrontend>(Keys, 80, 25);
    Session_ = std::make_unique<setupscreen::SetupSession>(M, *Front_);
    // Running out of keys is the wanted end: the session then stays on the form that Enter opened,
    // ready for HandleKey.
    if (Session_->Run() != setupscreen::SessionEnd::KeysRanOut) Fail("Setup did not open Port Options");
  }
  // Two keys, each with its screen: down, then up, so that every run
  // starts where the one before did.
  void Run() override {
    for (setupscreen::Key Code : {setupscreen::Key::Down, setupscreen::Key::Up}) {
      Session_->HandleKey({Code});
      // Each key gets a blank canvas, so its construction and a full draw are measured, not only
      // the lines that changed.
      setupscreen::Canvas Screen(80, 25);
      Session_->Draw(Screen);
      asm volatile("" : : "r"(&Screen) : "memory");
    }
  }

 private:
  // Members are destroyed in reverse order, so the front end, which the session was given by
  // reference, outlives it.
  std::unique_ptr<setupscreen::ScriptFrontend> Front_;
  std::unique_ptr<setupscreen::SetupSession> Session_;
};

// A message box of three lines, as the Setup actions show them (the
// platform's popup service answers at once on a notebook without a
// screen).
class MessagePopup : public Scenario {
 public:
  void Prepare() override {
    if (Machine_ != nullptr) return;
    Machine_ = &MachineAt(Step::Booted);
    // Run drops the status, so the popup is tried once here.
    EFI_STATUS Status = Show();
    if (EFI_ERROR(Status)) Fail("ShowMessagePopup fails: " + std::to_string(Status));
  }
  void Run() override { Show(); }

 private:
  // The 3 must agree with the number of string ids after it.
  static EFI_STATUS Show() { return ShowMessagePopup(1134, FALSE, FALSE, 1135, 3, 1131, 1132, 1133); }
  emu::Machine *Machine_ = nullptr;
};

// Make is a plain function pointer, so the lambdas in the table cannot capture anything.
struct Entry {
  const char *Name;
  std::unique_ptr<Scenario> (*Make)();
};

// Both the lookup and the list of names read this table, so a new scenario needs one row here. The
// names come out in row order.
const Entry kScenarios[] = {
    {"entry", [] { return std::unique_ptr<Scenario>(new EntryPoint(false)); }},
    {"entry-end-of-dxe", [] { return std::unique_ptr<Scenario>(new EntryPoint(true)); }},
    {"package-list-copy", [] { return std::unique_ptr<Scenario>(new PackageListCopy); }},
    {"refresh", [] { return std::unique_ptr<Scenario>(new Refresh); }},
    {"refresh-writes", [] { return std::unique_ptr<Scenario>(new RefreshWrites); }},
    {"round-trip", [] { return std::unique_ptr<Scenario>(new RoundTrip); }},
    {"driver-round-trip", [] { return std::unique_ptr<Scenario>(new DriverRoundTrip); }},
    {"bare-conversions", [] { return std::unique_ptr<Scenario>(new BareConversions); }},
    {"fetch-setup-string", [] { return std::unique_ptr<Scenario>(new FetchString); }},
    {"show-message-popup", [] { return std::unique_ptr<Scenario>(new MessagePopup); }},
    {"setup-key-to-screen", [] { return std::unique_ptr<Scenario>(new KeyToScreen); }},
};

// Reads the first four bytes, lowest first: 34 12 00 00 gives 0x1234, or 4660.
UINT32 BlockLength(const UINT8 *Block) {
  return UINT32(Block[0]) | UINT32(Block[1]) << 8 | UINT32(Block[2]) << 16 | UINT32(Block[3]) << 24;
}

}  // namespace

std::unique_ptr<Scenario> MakeScenario(const std::string &Name) {
  for (const Entry &Each : kScenarios) {
    if (Name == Each.Name) return Each.Make();
  }
  return nullptr;
}

// The list is built on the first call and kept, so the reference stays valid while the process
// runs.
const std::vector<std::string> &ScenarioNames() {
  static const std::vector<std::string> Names = [] {
    std::vector<std::string> All;
    for (const Entry &Each : kScenarios) All.push_back(Each.Name);
    return All;
  }();
  return Names;
}

std::string ImagePath() { return SETUP_IMAGE_PATH; }
std::string SetupsimPath() { return SETUPSIM_PATH; }

unsigned long long ContentBytes() {
  unsigned long long Total = 0;
  // The blocks are declared without a size, so sizeof cannot be used and each length is read from
  // the block itself.
  for (const UINT8 *Block : {SetupStringBlock, UefiDriversFormBlock, AdvancedFormBlock, SecurityFormBlock,
                             MainFormBlock}) {
    Total += BlockLength(Block);
  }
  return Total;
}

}  // namespace bench
