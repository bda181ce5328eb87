// The notebook's vendor protocols: the question-handler registry's order
// and position, the information block and security state, and which of
// them (and of SMM) a profile has the machine install.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "emulator/vendor/PlatformProtocols.h"
#include "emulator/profile/ProfilePlatform.h"
#include "tests/emulator/EmulatorFixture.h"

namespace {

// Tests emu::PlatformProtocols first as a plain object and then as part of a powered-on machine.
// The three handlers do nothing; the registry tests use their addresses to tell which registration
// a lookup returned. The object tests take the interfaces straight from PlatformProtocols, while
// EmuPlatformInstall turns each InstallCase into a profile, powers the machine on twice and checks
// which interfaces can be located. The last test shows that registrations do not outlive a
// power-on.
EFI_STATUS EFIAPI HandlerA(SETUP_CALLBACK_CONTEXT *) { return EFI_SUCCESS; }
EFI_STATUS EFIAPI HandlerB(SETUP_CALLBACK_CONTEXT *) { return EFI_SUCCESS; }
EFI_STATUS EFIAPI HandlerC(SETUP_CALLBACK_CONTEXT *) { return EFI_SUCCESS; }

// ---------------------------------------------------------------------------
// The registry, reached through the protocol's slots as the driver does

class EmuQuestionHandlerRegistry : public ::testing::Test {
 protected:
  // Pairs the status with the handler so that one comparison checks both, also across a whole run
  // of lookups.
  struct Answer {
    EFI_STATUS Status;
    SETUP_QUESTION_HANDLER Handler;
    bool operator==(const Answer &) const = default;
  };

  // The handler starts as HandlerC, so an expected nullptr proves that a failed lookup cleared the
  // output and did not just leave it alone.
  Answer Lookup(UINT16 Id) {
    Answer Result{EFI_SUCCESS, HandlerC};
    Result.Status = Registry->LookupHandler(Id, &Result.Handler);
    return Result;
  }

  // Has to stay declared before Registry, whose initializer uses it: members are initialized in
  // declaration order.
  emu::PlatformProtocols Protocols{{}, 0};
  QUESTION_HANDLER_REGISTRY_PROTOCOL *Registry = Protocols.RegistryProtocol();
};

TEST_F(EmuQuestionHandlerRegistry, GivesAnIdsHandlersInOrderThenStartsAgain) {
  ASSERT_EQ(EFI_SUCCESS, Registry->RegisterHandler(0x2027, HandlerA));
  // Another id is registered in between, so the handlers of 0x2027 are found by id and not by
  // being neighbours.
  ASSERT_EQ(EFI_SUCCESS, Registry->RegisterHandler(0x1001, HandlerC));
  ASSERT_EQ(EFI_SUCCESS, Registry->RegisterHandler(0x2027, HandlerB));
  ASSERT_EQ(EFI_SUCCESS, Registry->RegisterHandler(0x2027, HandlerA));
  // EFI_VOLUME_FULL comes with a handler that has more after it, EFI_SUCCESS with the last one.
  // HandlerA appears twice because a repeated registration is kept as its own entry.
  const std::vector<Answer> Run = {
      {EFI_VOLUME_FULL, HandlerA}, {EFI_VOLUME_FULL, HandlerB}, {EFI_SUCCESS, HandlerA}};
  // The second pass must equal the first: after the last handler the position goes back to the
  // start.
  for (int Pass = 0; Pass < 2; Pass++) {
    SCOPED_TRACE(Pass);
    std::vector<Answer> Seen;
    for (std::size_t Step = 0; Step < Run.size(); Step++) {
      Seen.push_back(Lookup(0x2027));
    }
    EXPECT_EQ(Run, Seen);
  }
  EXPECT_EQ((Answer{EFI_SUCCESS, HandlerC}), Lookup(0x1001));
  EXPECT_EQ(4u, Protocols.Registry().RegistrationCount());
}

TEST_F(EmuQuestionHandlerRegistry, EachIdKeepsItsOwnPosition) {
  Registry->RegisterHandler(0x100A, HandlerA);
  Registry->RegisterHandler(0x100A, HandlerB);
  Registry->RegisterHandler(0x100C, HandlerB);
  Registry->RegisterHandler(0x100C, HandlerC);
  // The lookups of the two ids alternate. With one shared position, reading 0x100C would disturb
  // 0x100A, whose second lookup must still give HandlerB.
  EXPECT_EQ((Answer{EFI_VOLUME_FULL, HandlerA}), Lookup(0x100A));
  EXPECT_EQ((Answer{EFI_VOLUME_FULL, HandlerB}), Lookup(0x100C));
  EXPECT_EQ((Answer{EFI_SUCCESS, HandlerB}), Lookup(0x100A));
  EXPECT_EQ((Answer{EFI_SUCCESS, HandlerC}), Lookup(0x100C));
}

TEST_F(EmuQuestionHandlerRegistry, UnknownIdsAndBadArguments) {
  // The low 16 bits of 0x12027 are 0x2027, so a registry that cut ids to 16 bits would wrongly
  // find HandlerA in the next lookup.
  Registry->RegisterHandler(0x12027, HandlerA);  // registered as UINT64, never a UINT16 id
  EXPECT_EQ((Answer{EFI_NOT_FOUND, nullptr}), Lookup(0x2027));
  EXPECT_EQ((Answer{EFI_NOT_FOUND, nullptr}), Lookup(0x3001));
  EXPECT_EQ(EFI_INVALID_PARAMETER, Registry->RegisterHandler(0x3001, nullptr));
  // The refused null registration must leave no entry behind.
  EXPECT_EQ((Answer{EFI_NOT_FOUND, nullptr}), Lookup(0x3001));
  Registry->RegisterHandler(0x3001, HandlerB);
  EXPECT_EQ(EFI_INVALID_PARAMETER, Registry->LookupHandler(0x3001, nullptr));
  EXPECT_EQ((Answer{EFI_SUCCESS, HandlerB}), Lookup(0x3001));
}

TEST(EmuQuestionHandlerRegistrySlots, MembersSitAtTheirPositions) {
  emu::PlatformProtocols Protocols({}, 0);
  void *Slots[3];
  // Reads the interface as three raw pointers, since callers depend on the layout: the lookup must
  // stay in slot 2, with the null slot 1 before it.
  std::memcpy(Slots, Protocols.RegistryProtocol(), sizeof(Slots));
  EXPECT_EQ(reinterpret_cast<void *>(Protocols.RegistryProtocol()->RegisterHandler), Slots[0]);
  EXPECT_EQ(nullptr, Slots[1]);
  EXPECT_EQ(reinterpret_cast<void *>(Protocols.RegistryProtocol()->LookupHandler), Slots[2]);
}

// ---------------------------------------------------------------------------
// The information block and the security state

TEST(EmuPlatformInfoBlock, FillsExactly32Bytes) {
  emu::PlatformInfoBlock Block;
  for (std::size_t Index = 0; Index < Block.size(); Index++) {
    // Gives each byte its own value, 0x40 to 0x5F over 32 bytes, so a shifted or swapped copy
    // would show.
    Block[Index] = (UINT8)(0x40 + Index);
  }
  emu::PlatformProtocols Protocols(Block, 0);
  // Eight bytes longer than the block; the 0xEE fill must survive there, which catches a write
  // past byte 31.
  std::vector<UINT8> Buffer(40, 0xEE);
  ASSERT_EQ(EFI_SUCCESS, Protocols.InfoBlockProtocol()->GetPlatformInfoBlock(Buffer.data()));
  std::vector<UINT8> Expected(Block.begin(), Block.end());
  Expected.resize(40, 0xEE);
  EXPECT_EQ(Expected, Buffer);
  EXPECT_EQ(EFI_INVALID_PARAMETER, Protocols.InfoBlockProtocol()->GetPlatformInfoBlock(nullptr));
}

TEST(EmuSecurityState, ReturnsTheWholeValue) {
  // Has a bit above the lowest byte, so a result cut to one byte would read 1 and fail.
  emu::PlatformProtocols Protocols({}, 0x101);
  EXPECT_EQ(0x101u, Protocols.SecurityStateProtocol()->GetSecurityState());
}

// ---------------------------------------------------------------------------
// What the machine installs at power-on

struct InstallCase {
  // Becomes part of the test's name, so it must be unique and made of characters that GoogleTest
  // accepts there.
  const char *Name;
  emu::ProfileProtocols Wanted;
  std::vector<UINT32> Regions;
};
// GoogleTest finds this by argument type and prints the name instead of the raw bytes of the case.
void PrintTo(const InstallCase &Case, std::ostream *Out) { *Out << Case.Name; }

class EmuPlatformInstall : public ::testing::TestWithParam<InstallCase> {
 protected:
  static emu::Profile ProfileOf(const InstallCase &Case) {
    emu::Profile Platform;
    Platform.Protocols = Case.Wanted;
    Platform.SmmRegionPages = Case.Regions;
    return Platform;
  }

  // Returns only whether the protocol was found. A found but different interface is reported here,
  // so the caller's check stays about presence.
  bool Located(const EFI_GUID &Guid, VOID *Expected) {
    VOID *Interface = nullptr;
    const EFI_STATUS Status = Machine.BootServices()->LocateProtocol(&Guid, nullptr, &Interface);
    if (Status == EFI_SUCCESS) {
      EXPECT_EQ(Expected, Interface) << emu::DescribeGuid(Guid);
    }
    return Status == EFI_SUCCESS;
  }

  // GetParam can be used in a member initializer because GoogleTest sets the parameter before it
  // constructs the fixture.
  emu::Machine Machine{emu::MachineOptions{.DriverEntry = emu_test::IdleDriver, .Platform = ProfileOf(GetParam())}};
};

TEST_P(EmuPlatformInstall, InstallsWhatTheProfileHas) {
  const InstallCase &Case = GetParam();
  for (int Boot = 1; Boot <= 2; Boot++) {
    SCOPED_TRACE(Boot);
    Machine.PowerOn();
    // Taken inside the loop, after PowerOn, so the expected interfaces are those of the current
    // boot.
    emu::ProfilePlatform &Platform = *Machine.Platform();
    EXPECT_EQ(Case.Wanted.PlatformInfoBlock,
              Located(gPlatformInfoBlockProtocolGuid, Platform.Protocols().InfoBlockProtocol()));
    EXPECT_EQ(Case.Wanted.SecurityState,
              Located(gSecurityStateProtocolGuid, Platform.Protocols().SecurityStateProtocol()));
    EXPECT_EQ(Case.Wanted.QuestionHandlerRegistry,
              Located(gQuestionHandlerRegistryProtocolGuid, Platform.Protocols().RegistryProtocol()));
    EXPECT_EQ(Case.Wanted.SmmCommunication, Located(gEfiSmmCommunicationProtocolGuid, Platform.Smm().Protocol()));
    VOID *Table = Machine.Tables().FindConfigurationTable(gEdkiiPiSmmCommunicationRegionTableGuid);
    // No regions in the profile means no configuration table at all, not an empty one.
    EXPECT_EQ(Case.Regions.empty() ? nullptr : Platform.Regions().Table(), Table);
  }
  EXPECT_TRUE(Machine.Faults().Empty()) << Machine.Faults().Describe();
}

// The four flags are positional: information block, security state, registry, SMM communication.
// NoSmmCommunication keeps the region table and NoRegions keeps the protocol, which shows that the
// two are independent.
INSTANTIATE_TEST_SUITE_P(Cases, EmuPlatformInstall,
                         ::testing::Values(InstallCase{"Everything", {true, true, true, true}, {1, 1}},
                                           InstallCase{"NoInfoBlock", {false, true, true, true}, {1, 1}},
                                           InstallCase{"NoSecurityState", {true, false, true, true}, {1, 1}},
                                           InstallCase{"NoRegistry", {true, true, false, true}, {1, 1}},
                                           InstallCase{"NoSmmCommunication", {true, true, true, false}, {1, 1}},
                                           InstallCase{"NoRegions", {true, true, true, true}, {}},
                                           InstallCase{"Nothing", {false, false, false, false}, {}}),
                         [](const ::testing::TestParamInfo<InstallCase> &Info) {
                           return std::string(Info.param.Name);
                         });

TEST(EmuPlatformRegistry, StartsEmptyAtEveryBoot) {
  emu::Machine Machine{emu::MachineOptions{.DriverEntry = emu_test::IdleDriver, .Platform = emu::Profile{}}};
  Machine.PowerOn();
  VOID *Interface = nullptr;
  ASSERT_EQ(EFI_SUCCESS,
            Machine.BootServices()->LocateProtocol(&gQuestionHandlerRegistryProtocolGuid, nullptr, &Interface));
  static_cast<QUESTION_HANDLER_REGISTRY_PROTOCOL *>(Interface)->RegisterHandler(0x2027, HandlerA);
  ASSERT_EQ(1u, Machine.Platform()->Protocols().Registry().RegistrationCount());
  Machine.PowerOn();
  ASSERT_EQ(EFI_SUCCESS,
            Machine.BootServices()->LocateProtocol(&gQuestionHandlerRegistryProtocolGuid, nullptr, &Interface));
  // Preset to a real handler; the status and the count below tell whether the registration from
  // the first boot is gone.
  SETUP_QUESTION_HANDLER Handler = HandlerC;
  EXPECT_EQ(EFI_NOT_FOUND, static_cast<QUESTION_HANDLER_REGISTRY_PROTOCOL *>(Interface)->LookupHandler(0x2027, &Handler));
  EXPECT_EQ(0u, Machine.Platform()->Protocols().Registry().RegistrationCount());
}

}  // namespace
