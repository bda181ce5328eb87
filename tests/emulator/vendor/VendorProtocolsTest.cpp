// The notebook's vendor protocols: the question-handler registry's order
// and position, the information block and security state, each reached
// through the current machine's vendor services; and which of them (and of
// SMM) a profile has the machine install.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "emulator/profile/ProfilePlatform.h"
#include "emulator/smm/SmmServices.h"
#include "emulator/vendor/VendorServices.h"
#include "tests/emulator/EmulatorFixture.h"

namespace {

// Tests the vendor protocols through the interfaces that a powered-on machine publishes, with
// Machine.Vendor() giving access to the state behind them. EmuVendorMachine powers on in its
// constructor, so Located can fetch an interface as soon as the fixture exists, and tests then set
// state directly and read it back through the protocol, or the other way round. Further tests walk
// the table of vendor protocols, omit protocols by profile key and power on twice, to check that
// installation follows the profile and that registrations do not outlive a boot.
EFI_STATUS EFIAPI HandlerA(SETUP_CALLBACK_CONTEXT *) { return EFI_SUCCESS; }
EFI_STATUS EFIAPI HandlerB(SETUP_CALLBACK_CONTEXT *) { return EFI_SUCCESS; }
EFI_STATUS EFIAPI HandlerC(SETUP_CALLBACK_CONTEXT *) { return EFI_SUCCESS; }

// A powered-on machine with the bare notebook's profile: every vendor
// protocol installed.
class EmuVendorMachine : public ::testing::Test {
 protected:
  // Powering on here and not in the tests lets a derived fixture locate protocols in its own
  // member initializers, since the base is constructed first.
  EmuVendorMachine() { Machine.PowerOn(); }

  emu::Machine Machine{emu::MachineOptions{.DriverEntry = emu_test::IdleDriver, .Platform = emu::Profile{}}};
};

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; a failed lookup is
// therefore recorded and the test goes on. With T as VOID it gives the bare pointer for comparing.
template <typename T>
T *Located(emu::Machine &Machine, const EFI_GUID &Guid) {
  VOID *Interface = nullptr;
  EXPECT_EQ(EFI_SUCCESS, Machine.BootServices()->LocateProtocol(&Guid, nullptr, &Interface));
  return static_cast<T *>(Interface);
}

// ---------------------------------------------------------------------------
// The registry, reached through the protocol's slots as the driver does

class EmuQuestionHandlerRegistry : public EmuVendorMachine {
 protected:
  // Lets a test compare status and handler in one step, and whole sequences of lookups as vectors.
  struct Answer {
    EFI_STATUS Status;
    SETUP_QUESTION_HANDLER Handler;
    bool operator==(const Answer &) const = default;
  };

  // HandlerC is put in before the call, so a nullptr in the result must have been written by the
  // lookup.
  Answer Lookup(UINT16 Id) {
    Answer Result{EFI_SUCCESS, HandlerC};
    Result.Status = Registry->LookupHandler(Id, &Result.Handler);
    return Result;
  }

  // Relies on the base constructor having powered the machine on; without that there would be no
  // protocol to locate.
  QUESTION_HANDLER_REGISTRY_PROTOCOL *Registry =
      Located<QUESTION_HANDLER_REGISTRY_PROTOCOL>(Machine, gQuestionHandlerRegistryProtocolGuid);
};

TEST_F(EmuQuestionHandlerRegistry, GivesAnIdsHandlersInOrderThenStartsAgain) {
  ASSERT_EQ(EFI_SUCCESS, Registry->RegisterHandler(0x2027, HandlerA));
  // Splits the registrations of 0x2027, so its order has to hold across an entry of another id.
  ASSERT_EQ(EFI_SUCCESS, Registry->RegisterHandler(0x1001, HandlerC));
  ASSERT_EQ(EFI_SUCCESS, Registry->RegisterHandler(0x2027, HandlerB));
  ASSERT_EQ(EFI_SUCCESS, Registry->RegisterHandler(0x2027, HandlerA));
  // Three registrations of 0x2027 give two answers of EFI_VOLUME_FULL, meaning that more follow,
  // and then EFI_SUCCESS for the last. The second HandlerA is an entry of its own and is not
  // merged with the first.
  const std::vector<Answer> Run = {
      {EFI_VOLUME_FULL, HandlerA}, {EFI_VOLUME_FULL, HandlerB}, {EFI_SUCCESS, HandlerA}};
  // Run twice without registering again, to show that the lookup after the last handler starts
  // over with the first.
  for (int Pass = 0; Pass < 2; Pass++) {
    SCOPED_TRACE(Pass);
    std::vector<Answer> Seen;
    for (std::size_t Step = 0; Step < Run.size(); Step++) {
      Seen.push_back(Lookup(0x2027));
    }
    EXPECT_EQ(Run, Seen);
  }
  // A lone handler is also the last one, so its first lookup already answers EFI_SUCCESS.
  EXPECT_EQ((Answer{EFI_SUCCESS, HandlerC}), Lookup(0x1001));
  EXPECT_EQ(4u, Machine.Vendor().QuestionHandlers.RegistrationCount());
}

TEST_F(EmuQuestionHandlerRegistry, EachIdKeepsItsOwnPosition) {
  Registry->RegisterHandler(0x100A, HandlerA);
  Registry->RegisterHandler(0x100A, HandlerB);
  Registry->RegisterHandler(0x100C, HandlerB);
  Registry->RegisterHandler(0x100C, HandlerC);
  // Alternating the ids shows that each has its own place in its list: after one lookup of each,
  // both must go on to their second handler.
  EXPECT_EQ((Answer{EFI_VOLUME_FULL, HandlerA}), Lookup(0x100A));
  EXPECT_EQ((Answer{EFI_VOLUME_FULL, HandlerB}), Lookup(0x100C));
  EXPECT_EQ((Answer{EFI_SUCCESS, HandlerB}), Lookup(0x100A));
  EXPECT_EQ((Answer{EFI_SUCCESS, HandlerC}), Lookup(0x100C));
}

TEST_F(EmuQuestionHandlerRegistry, UnknownIdsAndBadArguments) {
  // Cut to 16 bits this id would be 0x2027, and the lookup below would find HandlerA instead of
  // nothing.
  Registry->RegisterHandler(0x12027, HandlerA);  // registered as UINT64, never a UINT16 id
  EXPECT_EQ((Answer{EFI_NOT_FOUND, nullptr}), Lookup(0x2027));
  EXPECT_EQ((Answer{EFI_NOT_FOUND, nullptr}), Lookup(0x3001));
  EXPECT_EQ(EFI_INVALID_PARAMETER, Registry->RegisterHandler(0x3001, nullptr));
  EXPECT_EQ((Answer{EFI_NOT_FOUND, nullptr}), Lookup(0x3001));
  Registry->RegisterHandler(0x3001, HandlerB);
  // A null output is refused even for a known id, and HandlerB can still be looked up afterwards.
  EXPECT_EQ(EFI_INVALID_PARAMETER, Registry->LookupHandler(0x3001, nullptr));
  EXPECT_EQ((Answer{EFI_SUCCESS, HandlerB}), Lookup(0x3001));
}

TEST_F(EmuQuestionHandlerRegistry, AFullRegistryRefusesAndKeepsWhatItHas) {
  for (UINT64 Id = 0; Id < QUESTION_HANDLER_TABLE_CAPACITY; Id++) {
    // Puts two handlers on each id: counts 0 and 1 give 0x1000 with HandlerA and HandlerB, counts
    // 2 and 3 give 0x1001, and so on until the table is full.
    ASSERT_EQ(EFI_SUCCESS, Registry->RegisterHandler(0x1000 + Id / 2, Id % 2 == 0 ? HandlerA : HandlerB)) << Id;
  }
  // Both a known and a new id are refused, so the limit is on registrations in total and not on
  // ids.
  EXPECT_EQ(EFI_OUT_OF_RESOURCES, Registry->RegisterHandler(0x1000, HandlerC));
  EXPECT_EQ(EFI_OUT_OF_RESOURCES, Registry->RegisterHandler(0x7777, HandlerC));
  EXPECT_EQ((Answer{EFI_NOT_FOUND, nullptr}), Lookup(0x7777));
  EXPECT_EQ((Answer{EFI_VOLUME_FULL, HandlerA}), Lookup(0x1000));
  // EFI_SUCCESS marks HandlerB as the last one; had the third handler been kept, this would be
  // EFI_VOLUME_FULL.
  EXPECT_EQ((Answer{EFI_SUCCESS, HandlerB}), Lookup(0x1000)) << "the refused third handler is not kept";
  // The id of the final pair, which shows that the table is usable to its end. With a capacity of
  // 64, for example, it would be 0x1000 + 32 - 1 = 0x101F. The sum needs an even capacity, or the
  // last id would have only one handler.
  const UINT16 Last = 0x1000 + QUESTION_HANDLER_TABLE_CAPACITY / 2 - 1;
  EXPECT_EQ((Answer{EFI_VOLUME_FULL, HandlerA}), Lookup(Last));
  EXPECT_EQ((Answer{EFI_SUCCESS, HandlerB}), Lookup(Last));
  EXPECT_EQ((std::size_t)QUESTION_HANDLER_TABLE_CAPACITY, Machine.Vendor().QuestionHandlers.RegistrationCount());
}

TEST_F(EmuQuestionHandlerRegistry, MembersSitAtTheirPositions) {
  void *Slots[3];
  // Views the interface as raw pointers to pin its layout: registration in slot 0, a null slot 1
  // and the lookup in slot 2. Moving a member would break callers that go by position.
  std::memcpy(Slots, Registry, sizeof(Slots));
  EXPECT_EQ(reinterpret_cast<void *>(emu::RegisterQuestionHandler), Slots[0]);
  EXPECT_EQ(nullptr, Slots[1]);
  EXPECT_EQ(reinterpret_cast<void *>(emu::LookupQuestionHandler), Slots[2]);
}

// ---------------------------------------------------------------------------
// The information block and the security state

TEST_F(EmuVendorMachine, PlatformInfoBlockFillsExactly32Bytes) {
  // A reference to the machine's own block, filled after power-on, so the protocol must read the
  // current contents when it is called.
  emu::PlatformInfoBlock &Block = Machine.Vendor().PlatformInfoBlock.Block;
  for (std::size_t Index = 0; Index < Block.size(); Index++) {
    Block[Index] = (UINT8)(0x40 + Index);
  }
  auto *Protocol = Located<PLATFORM_INFO_BLOCK_PROTOCOL>(Machine, gPlatformInfoBlockProtocolGuid);
  // Holds 40 bytes against a block of 32; the last eight must still be 0xEE, as Expected is padded
  // to show.
  std::vector<UINT8> Buffer(40, 0xEE);
  ASSERT_EQ(EFI_SUCCESS, Protocol->GetPlatformInfoBlock(Buffer.data()));
  std::vector<UINT8> Expected(Block.begin(), Block.end());
  Expected.resize(40, 0xEE);
  EXPECT_EQ(Expected, Buffer);
  EXPECT_EQ(EFI_INVALID_PARAMETER, Protocol->GetPlatformInfoBlock(nullptr));
}

TEST_F(EmuVendorMachine, SecurityStateReturnsTheWholeValue) {
  // Set after the protocol was installed, so the call must read the live state. 0x101 does not fit
  // in one byte, and a shortened result would come back as 1.
  Machine.Vendor().SecurityState.State = 0x101;
  EXPECT_EQ(0x101u, Located<SECURITY_STATE_PROTOCOL>(Machine, gSecurityStateProtocolGuid)->GetSecurityState());
}

// ---------------------------------------------------------------------------
// The table of vendor protocols and the profile

TEST(EmuVendorProtocols, EveryRowHasItsOwnKeyGuidAndSlotAndTheProfileKnowsItsKey) {
  emu::Machine Machine{emu::MachineOptions{.DriverEntry = emu_test::IdleDriver, .Platform = emu::Profile{}}};
  Machine.PowerOn();
  std::set<std::string> Keys;
  std::set<VOID *> Interfaces;
  // Each insert reports false for a value already in the set, so a key or an interface shared by
  // two rows fails at the second row.
  for (const emu::VendorProtocol &Row : emu::VendorProtocols()) {
    SCOPED_TRACE(Row.ProfileKey);
    EXPECT_TRUE(Keys.insert(Row.ProfileKey).second);
    EXPECT_TRUE(Interfaces.insert(Row.Interface(Machine.Vendor())).second);
    EXPECT_EQ(Row.Interface(Machine.Vendor()), Located<VOID>(Machine, *Row.Guid));
    // The located pointer alone would not reveal a second installation of the same GUID; the
    // handle count does.
    EXPECT_EQ(1u, Machine.Protocols().HandlesWith(*Row.Guid).size());
    emu::Profile Parsed;
    std::string Error;
    // Builds a small profile that turns off just this row's key. The assertion stops the test if
    // the parser does not accept the key, before the parsed result is used.
    ASSERT_TRUE(emu::ParseProfile("[protocols]\n" + std::string(Row.ProfileKey) + " = no\n", "p.profile", Parsed,
                                  Error))
        << Error;
    EXPECT_FALSE(Parsed.Protocols.Installs(Row.ProfileKey));
  }
  // SMM communication is switched by a profile key as well, but it must not be a row of this
  // table.
  EXPECT_FALSE(Keys.contains(std::string(emu::kSmmCommunicationKey)));
}

// A protocol the profile omits still has its state set from the profile,
// and a member called through a kept interface sees that state.
TEST(EmuVendorProtocols, AnOmittedProtocolStillHasTheProfilesState) {
  emu::Profile Description;
  Description.SecurityState = 0x42;
  // Only the installation is turned off; the state value set above stays in the profile.
  Description.Protocols.Set("security-state", false);
  emu::Machine Machine{emu::MachineOptions{.DriverEntry = emu_test::IdleDriver, .Platform = Description}};
  Machine.PowerOn();
  VOID *Interface = nullptr;
  EXPECT_EQ(EFI_NOT_FOUND, Machine.BootServices()->LocateProtocol(&gSecurityStateProtocolGuid, nullptr, &Interface));
  // Calls the member through the vendor services, since the protocol cannot be located. The result
  // 0x42 shows that the profile's state was applied all the same.
  EXPECT_EQ(0x42u, Machine.Vendor().SecurityState.Protocol.GetSecurityState());
}

// ---------------------------------------------------------------------------
// What the machine installs at power-on

struct InstallCase {
  const char *Name;
  // Holds the keys to leave out, so an empty set installs everything. The transparent std::less<>
  // lets contains take a string_view without building a string.
  std::set<std::string, std::less<>> Omitted;
  std::vector<UINT32> Regions;
};
// Makes GoogleTest show the case by name in its messages and not as raw bytes.
void PrintTo(const InstallCase &Case, std::ostream *Out) { *Out << Case.Name; }

class EmuPlatformInstall : public ::testing::TestWithParam<InstallCase> {
 protected:
  // Static because it runs while the fixture is still being constructed, to supply the options for
  // Machine.
  static emu::Profile ProfileOf(const InstallCase &Case) {
    emu::Profile Platform;
    Platform.Protocols.Omitted = Case.Omitted;
    Platform.SmmRegionPages = Case.Regions;
    return Platform;
  }

  // Answers whether the protocol is installed and separately reports an interface other than the
  // expected one, so a wrong pointer is not mistaken for a missing protocol.
  bool Located(const EFI_GUID &Guid, VOID *Expected) {
    VOID *Interface = nullptr;
    const EFI_STATUS Status = Machine.BootServices()->LocateProtocol(&Guid, nullptr, &Interface);
    if (Status == EFI_SUCCESS) {
      EXPECT_EQ(Expected, Interface) << emu::DescribeGuid(Guid);
    }
    return Status == EFI_SUCCESS;
  }

  emu::Machine Machine{emu::MachineOptions{.DriverEntry = emu_test::IdleDriver, .Platform = ProfileOf(GetParam())}};
};

TEST_P(EmuPlatformInstall, InstallsWhatTheProfileHas) {
  const InstallCase &Case = GetParam();
  // The second round repeats the checks after another PowerOn of the same machine, where leftovers
  // or a lost installation would show.
  for (int Boot = 1; Boot <= 2; Boot++) {
    SCOPED_TRACE(Boot);
    Machine.PowerOn();
    // Fetched after each PowerOn, so that the expected addresses belong to this boot.
    emu::VendorServices &Vendor = Machine.Vendor();
    const auto Installs = [&Case](std::string_view Key) { return !Case.Omitted.contains(Key); };
    EXPECT_EQ(Installs("platform-info-block"),
              Located(gPlatformInfoBlockProtocolGuid, &Vendor.PlatformInfoBlock.Protocol));
    EXPECT_EQ(Installs("security-state"), Located(gSecurityStateProtocolGuid, &Vendor.SecurityState.Protocol));
    EXPECT_EQ(Installs("question-handler-registry"),
              Located(gQuestionHandlerRegistryProtocolGuid, &Vendor.QuestionHandlers.Protocol));
    // Stops before the dereferences below. The SMM services must exist even when the profile omits
    // the communication protocol.
    ASSERT_NE(nullptr, Machine.Smm());
    EXPECT_EQ(Installs("smm-communication"),
              Located(gEfiSmmCommunicationProtocolGuid, Machine.Smm()->Communication.Protocol()));
    VOID *Table = Machine.Tables().FindConfigurationTable(gEdkiiPiSmmCommunicationRegionTableGuid);
    // An empty list of regions means that no table is published. This does not depend on the
    // protocol: NoSmmCommunication still expects a table, and NoRegions still expects the
    // protocol.
    EXPECT_EQ(Case.Regions.empty() ? nullptr : Machine.Smm()->Regions.Table(), Table);
  }
  EXPECT_TRUE(Machine.Faults().Empty()) << Machine.Faults().Describe();
}

INSTANTIATE_TEST_SUITE_P(Cases, EmuPlatformInstall,
                         ::testing::Values(InstallCase{"Everything", {}, {1, 1}},
                                           InstallCase{"NoInfoBlock", {"platform-info-block"}, {1, 1}},
                                           InstallCase{"NoSecurityState", {"security-state"}, {1, 1}},
                                           InstallCase{"NoRegistry", {"question-handler-registry"}, {1, 1}},
                                           InstallCase{"NoSmmCommunication", {"smm-communication"}, {1, 1}},
                                           InstallCase{"NoRegions", {}, {}},
                                           InstallCase{"Nothing",
                                                       {"platform-info-block", "security-state",
                                                        "question-handler-registry", "smm-communication"},
                                                       {}}),
                         [](const ::testing::TestParamInfo<InstallCase> &Info) {
                           // The case name ends the test's name, so names must be unique and
                           // limited to characters that GoogleTest allows.
                           return std::string(Info.param.Name);
                         });

TEST(EmuPlatformRegistry, StartsEmptyAtEveryBoot) {
  emu::Machine Machine{emu::MachineOptions{.DriverEntry = emu_test::IdleDriver, .Platform = emu::Profile{}}};
  Machine.PowerOn();
  VOID *Interface = nullptr;
  ASSERT_EQ(EFI_SUCCESS,
            Machine.BootServices()->LocateProtocol(&gQuestionHandlerRegistryProtocolGuid, nullptr, &Interface));
  static_cast<QUESTION_HANDLER_REGISTRY_PROTOCOL *>(Interface)->RegisterHandler(0x2027, HandlerA);
  ASSERT_EQ(1u, Machine.Vendor().QuestionHandlers.RegistrationCount());
  // The interface is located again below and not reused, so the lookup goes to what this boot
  // installed.
  Machine.PowerOn();
  ASSERT_EQ(EFI_SUCCESS,
            Machine.BootServices()->LocateProtocol(&gQuestionHandlerRegistryProtocolGuid, nullptr, &Interface));
  SETUP_QUESTION_HANDLER Handler = HandlerC;
  EXPECT_EQ(EFI_NOT_FOUND, static_cast<QUESTION_HANDLER_REGISTRY_PROTOCOL *>(Interface)->LookupHandler(0x2027, &Handler));
  // Checked as well as the lookup, because an entry left under some other id would not show there.
  EXPECT_EQ(0u, Machine.Vendor().QuestionHandlers.RegistrationCount());
}

}  // namespace
