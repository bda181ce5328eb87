// The identity SMM handler: the feature byte rule, the two records it
// stores, and everything it refuses without writing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "emulator/machine/Machine.h"
#include "emulator/profile/ProfilePlatform.h"
#include "emulator/smm/SmmFeatureByte.h"
#include "emulator/smm/SmmIdentity.h"
#include "lib/SmmChannel.h"
#include "emulator/smm/SmmServices.h"
#include "platform/SetupProtocols.h"

namespace {

// ---------------------------------------------------------------------------
// The feature byte rule

struct FeatureByteCase {
  // The text is UTF-16, as the handler reads it, and is made of a body, a period and two hex
  // digits holding the low byte of the body's sum.
  std::u16string Text;
  bool Valid;
};

// Most of the refused rows carry a check that would otherwise be right, so each isolates one rule.
// For "3-X.B8" the sum is 0x33 + 0x2D + 0x58 = 0xB8, leaving only the dash to refuse. For "  .00"
// the spaces add nothing and the sum is 0, so the row fails for want of a real character in the
// body.
TEST(EmuSmmFeatureByte, AcceptsOnlyABodyWithItsCheck) {
  const FeatureByteCase Cases[] = {
      {u"", true},                 // a cleared field
      {u"3X.8B", true},            // 0x33 + 0x58
      {u"3X 47.F6", true},         // spaces are not summed
      {u"zzz.6E", true},           // 3 * 0x7A = 0x16E keeps its low byte
      {u"3X.8C", false},           // wrong check
      {u"3X.8b", false},           // the check is upper case
      {u"3X8B", false},            // no period
      {u"3X.8B ", false},          // nothing may follow the check
      {u"3X..8B", false},          // a period inside the body
      {u"3-X.B8", false},          // a character outside the codes
      {u"  .00", false},           // a body of spaces only
      {u".00", false},             // no body
      {u"3X.G0", false},           // not a hex digit
      {std::u16string(246, u'a') + u".36", true},  // 246 * 0x61 = 0x5D36
  };
  for (const FeatureByteCase &Case : Cases) {
    // The narrowing copy in the failure message takes one char per unit, which keeps the text
    // readable because the rows hold ASCII only.
    EXPECT_EQ(Case.Valid, emu::FeatureByteIsValid(Case.Text))
        << std::string(Case.Text.begin(), Case.Text.end());
  }
}

// ---------------------------------------------------------------------------
// Commands

constexpr EFI_STATUS kPreset = EFI_NOT_READY;  // neither a success nor one of the handler's refusals

// Each placement aims at a different test the handler makes on the address or on the search for
// the terminator, independent of what the text says.
enum class Where { Region, EndOfRegion, Unterminated, HostMemory, Zero };

// Holds a handler together with the region table and the variable store it works on. A test places
// a text, builds a message around its address, calls the handler, then reads the status and the
// store. GoogleTest makes a new fixture for each test and each table row, so a row that must write
// nothing starts from a store no other row has touched.
class EmuSmmIdentity : public ::testing::Test {
 protected:
  // The address of Text as the case places it, NUL-terminated except for
  // Unterminated, which fills a whole region with characters.
  UINT64 Place(const std::u16string &Text, Where Placement) {
    std::span<UINT8> Region = Regions.Region(1);
    // The terminator is counted in, so "19WW" takes (4 + 1) * 2 = 10 bytes, and EndOfRegion puts
    // its last two on the region's last two bytes.
    const std::size_t Bytes = (Text.size() + 1) * sizeof(char16_t);
    switch (Placement) {
      case Where::Region:
        std::memcpy(Region.data(), Text.c_str(), Bytes);
        return (UINT64)(UINTN)Region.data();
      case Where::EndOfRegion:
        std::memcpy(Region.data() + Region.size() - Bytes, Text.c_str(), Bytes);
        return (UINT64)(UINTN)(Region.data() + Region.size() - Bytes);
      case Where::Unterminated:
        // Only the low byte of each unit is set. That is enough, since a unit whose low byte is
        // 'a' cannot be zero whatever its high byte holds, so no terminator is found before the
        // region ends.
        for (std::size_t Offset = 0; Offset < Region.size(); Offset += 2) {
          Region[Offset] = 'a';
        }
        return (UINT64)(UINTN)Region.data();
      case Where::HostMemory:
        // The copy goes into a member because only its address is returned, and the characters
        // must still be there when the handler is called later.
        HostText = Text;
        return (UINT64)(UINTN)HostText.c_str();
      case Where::Zero:
        break;
    }
    return 0;
  }

  // The layout is the command in byte 0, the text's address in bytes 8 to 15 and the status in
  // bytes 16 to 23; the bytes between stay zero. Size must be at least 24, because both copies are
  // made without looking at it. The status starts as kPreset so that a test can tell an answer
  // from a field nobody wrote.
  static std::vector<UINT8> Message(UINT8 Command, UINT64 Text, std::size_t Size = 24) {
    std::vector<UINT8> Bytes(Size, 0);
    Bytes[0] = Command;
    std::memcpy(Bytes.data() + 8, &Text, sizeof(Text));
    std::memcpy(Bytes.data() + 16, &kPreset, sizeof(kPreset));
    return Bytes;
  }

  // Copies the status out of the bytes instead of casting a pointer into them, so neither
  // alignment nor aliasing matters. The message must still have its 24 bytes.
  static EFI_STATUS StatusOf(const std::vector<UINT8> &Message) {
    EFI_STATUS Status;
    std::memcpy(&Status, Message.data() + 16, sizeof(Status));
    return Status;
  }

  // The record as stored: the text, its terminator, zeros to Size.
  static std::vector<UINT8> Record(const std::u16string &Text, std::size_t Size) {
    // The zero fill supplies both the terminator and the tail, so only the characters are copied.
    // Text must fit: its characters may take no more than Size bytes.
    std::vector<UINT8> Bytes(Size, 0);
    std::memcpy(Bytes.data(), Text.data(), Text.size() * sizeof(char16_t));
    return Bytes;
  }

  // Regions and Store are declared ahead of Handler because members are built in that order and
  // the handler is constructed from both.
  emu::SmmRegionTable Regions{{1, 1}};
  emu::VariableStore Store;
  emu::SmmIdentityHandler Handler{Regions, Store};
  std::u16string HostText;
};

struct CommandCase {
  const char *Name;
  UINT8 Command;
  std::u16string Text;
  Where Placement;
  EFI_STATUS Expected;
  const char16_t *Stored;  // the record written, or null for none
  // Counts bytes, not characters, and is read only when Stored is not null.
  std::size_t RecordSize;
};
// GoogleTest finds this by its name and argument type and prints the case's name on a failure,
// where it would otherwise dump the bytes of the struct.
void PrintTo(const CommandCase &Case, std::ostream *Out) { *Out << Case.Name; }

class EmuSmmIdentityCommand : public EmuSmmIdentity, public ::testing::WithParamInterface<CommandCase> {};

// Two results are kept apart here. Handle returns EFI_SUCCESS for every row, even a refused one,
// because the message had the right length; the verdict on the command is the status inside the
// message. A change that returned the refusal from Handle would fail the first expectation.
TEST_P(EmuSmmIdentityCommand, ChecksStoresOrRefuses) {
  const CommandCase &Case = GetParam();
  std::vector<UINT8> Sent = Message(Case.Command, Place(Case.Text, Case.Placement));
  EXPECT_EQ(EFI_SUCCESS, Handler.Handle(Sent));
  EXPECT_EQ(Case.Expected, StatusOf(Sent));
  if (Case.Stored == nullptr) {
    EXPECT_TRUE(Store.Variables().empty()) << "wrote " << Store.Variables().size() << " variables";
    return;
  }
  // Exactly one variable may exist, so a stray second record fails even if the expected one is
  // right.
  ASSERT_EQ(1u, Store.Variables().size());
  const emu::Variable *Written = Store.Find(Case.Stored, gFactoryVariableGuid);
  ASSERT_NE(nullptr, Written);
  // With no earlier record to take attributes from, the handler gives a new one all three.
  EXPECT_EQ(EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS,
            Written->Attributes);
  // Compares the full record, so a wrong length or anything but zeros after the text fails too.
  EXPECT_EQ(Record(Case.Text, Case.RecordSize), Written->Data);
}

// Fills the FactoryConfig record to the end: 249 characters take 498 bytes and the terminator the
// last 2 of 500.
const std::u16string Longest = std::u16string(246, u'a') + u".36";         // 249 characters
// 247 * 0x61 = 0x5D97, so the check .97 holds and length is the only ground for refusal.
const std::u16string TooLong = std::u16string(247, u'a') + u".97";         // 250, its check right
// 54 characters and a terminator take 110 bytes, which leaves bytes 110 and 111 of the 112-byte
// record free.
const std::u16string LongestBuildId = std::u16string(54, u'B');
// One character more would put the terminator on bytes 110 and 111, which a store has to carry
// over from the old record.
const std::u16string TooLongBuildId = std::u16string(55, u'B');

// Command 0 checks a feature byte and writes nothing, 1 makes the same check and then stores
// FactoryConfig, and 2 stores BuildId without it: "19WWR1AT6ae#SABA#DABA" has no period and is
// accepted. An empty text in a region passes the check, while a zero address is refused as
// EFI_INVALID_PARAMETER. Case names become part of the test names, so they must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, EmuSmmIdentityCommand,
    ::testing::Values(
        CommandCase{"CheckPasses", 0, u"3X 47.F6", Where::Region, EFI_SUCCESS, nullptr, 0},
        CommandCase{"CheckOfAClearedField", 0, u"", Where::Region, EFI_SUCCESS, nullptr, 0},
        CommandCase{"CheckFails", 0, u"3X 47.F7", Where::Region, EFI_CRC_ERROR, nullptr, 0},
        CommandCase{"StoreFactoryConfig", 1, u"3X 47.F6", Where::Region, EFI_SUCCESS, u"FactoryConfig", 500},
        CommandCase{"StoreTheLongestFactoryConfig", 1, Longest, Where::Region, EFI_SUCCESS, u"FactoryConfig", 500},
        CommandCase{"StoreAFactoryConfigTooLong", 1, TooLong, Where::Region, EFI_BAD_BUFFER_SIZE, nullptr, 0},
        CommandCase{"CheckAFeatureByteTooLong", 0, TooLong, Where::Region, EFI_BAD_BUFFER_SIZE, nullptr, 0},
        CommandCase{"StoreAFactoryConfigThatFails", 1, u"3X.00", Where::Region, EFI_CRC_ERROR, nullptr, 0},
        CommandCase{"StoreBuildId", 2, u"19WWR1AT6ae#SABA#DABA", Where::Region, EFI_SUCCESS, u"BuildId", 112},
        CommandCase{"StoreTheLongestBuildId", 2, LongestBuildId, Where::Region, EFI_SUCCESS, u"BuildId", 112},
        CommandCase{"StoreABuildIdTooLong", 2, TooLongBuildId, Where::Region, EFI_BAD_BUFFER_SIZE, nullptr, 0},
        CommandCase{"TerminatorInTheRegionsLastUnit", 2, u"19WW", Where::EndOfRegion, EFI_SUCCESS, u"BuildId",
                    112},
        CommandCase{"TextOutsideTheRegions", 2, u"19WW", Where::HostMemory, EFI_ACCESS_DENIED, nullptr, 0},
        CommandCase{"CheckOfTextOutsideTheRegions", 0, u"3X.8B", Where::HostMemory, EFI_ACCESS_DENIED, nullptr,
                    0},
        CommandCase{"UnterminatedText", 2, u"", Where::Unterminated, EFI_INVALID_PARAMETER, nullptr, 0},
        CommandCase{"NoText", 1, u"", Where::Zero, EFI_INVALID_PARAMETER, nullptr, 0},
        CommandCase{"UnknownCommand", 3, u"19WW", Where::Region, EFI_UNSUPPORTED, nullptr, 0}),
    [](const ::testing::TestParamInfo<CommandCase> &Info) { return std::string(Info.param.Name); });

TEST_F(EmuSmmIdentity, AMessageOfAnotherLengthIsLeftAsItCame) {
  const UINT64 Text = Place(u"19WW", Where::Region);
  // 23 and 25 stand on either side of the one accepted length, 24.
  for (std::size_t Size : {0u, 16u, 23u, 25u, 48u}) {
    SCOPED_TRACE(Size);
    // Message writes up to byte 23 whatever the size, so a shorter message is built at 24 bytes
    // and cut afterwards.
    std::vector<UINT8> Sent = Message(2, Text, std::max<std::size_t>(Size, 24));
    Sent.resize(Size);
    const std::vector<UINT8> Before = Sent;
    // A wrong length is reported by Handle itself, not in the status field, which a short message
    // may not even have.
    EXPECT_EQ(EFI_BAD_BUFFER_SIZE, Handler.Handle(Sent));
    EXPECT_EQ(Before, Sent);
    EXPECT_TRUE(Store.Variables().empty());
  }
}

TEST_F(EmuSmmIdentity, BuildIdKeepsItsReservedBytesAndAttributes) {
  // The 0x77 fill shows up any old byte that survives where the new record should hold text or
  // zeros, and the two differing values at the end would reveal a swap.
  std::vector<UINT8> Old(112, 0x77);
  Old[110] = 0xAA;
  Old[111] = 0xBB;
  // Leaves out the non-volatile bit that a new record would get, so the last expectation can tell
  // kept attributes from default ones.
  const UINT32 Volatile = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
  ASSERT_EQ(EFI_SUCCESS, Store.Preset(u"BuildId", gFactoryVariableGuid, Volatile, Old));
  std::vector<UINT8> Sent = Message(2, Place(u"AB", Where::Region));
  ASSERT_EQ(EFI_SUCCESS, Handler.Handle(Sent));
  ASSERT_EQ(EFI_SUCCESS, StatusOf(Sent));
  // "AB" and its terminator take bytes 0 to 5, bytes 6 to 109 become zero, and only 110 and 111
  // come from the old record.
  std::vector<UINT8> Expected = Record(u"AB", 112);
  Expected[110] = 0xAA;
  Expected[111] = 0xBB;
  const emu::Variable *Written = Store.Find(u"BuildId", gFactoryVariableGuid);
  ASSERT_NE(nullptr, Written);
  EXPECT_EQ(Expected, Written->Data);
  EXPECT_EQ(Volatile, Written->Attributes);
}

// A stored BuildId of another size keeps its attributes, but none of its
// bytes: the record is written afresh at its own size.
TEST_F(EmuSmmIdentity, ABuildIdOfAnotherSizeKeepsOnlyItsAttributes) {
  const UINT32 Volatile = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
  // 111 and 113 miss the right size by one byte, and 50 and 600 by far. The 600-byte record does
  // have bytes 110 and 111, yet they must not be carried over.
  for (std::size_t Size : {std::size_t(50), std::size_t(111), std::size_t(113), std::size_t(600)}) {
    SCOPED_TRACE(Size);
    Store.Reset();  // the volatile record of the round before goes
    ASSERT_EQ(EFI_SUCCESS, Store.Preset(u"BuildId", gFactoryVariableGuid, Volatile, std::vector<UINT8>(Size, 0x77)));
    std::vector<UINT8> Sent = Message(2, Place(u"AB", Where::Region));
    ASSERT_EQ(EFI_SUCCESS, Handler.Handle(Sent));
    ASSERT_EQ(EFI_SUCCESS, StatusOf(Sent));
    const emu::Variable *Written = Store.Find(u"BuildId", gFactoryVariableGuid);
    ASSERT_NE(nullptr, Written);
    EXPECT_EQ(Record(u"AB", 112), Written->Data);
    EXPECT_EQ(Volatile, Written->Attributes);
  }
}

TEST_F(EmuSmmIdentity, TheStoresRefusalIsTheStatus) {
  Store.SetWriteProtected(true);
  // The text is valid, so the refusal can only come from the store. Handle still returns
  // EFI_SUCCESS and passes the store's error on in the message.
  std::vector<UINT8> Sent = Message(1, Place(u"3X.8B", Where::Region));
  EXPECT_EQ(EFI_SUCCESS, Handler.Handle(Sent));
  EXPECT_EQ(EFI_WRITE_PROTECTED, StatusOf(Sent));
  EXPECT_TRUE(Store.Variables().empty());
}

// ---------------------------------------------------------------------------
// The driver's own channel, after the driver has started on the machine

TEST(EmuSmmIdentityThroughTheDriver, StoresAndChecksWhatTheChannelSends) {
  emu::Machine Machine(emu::MachineOptions{.Platform = emu::Profile{}});
  // The boot has to come first: SmmIdentityWrite takes no machine and relies on the driver having
  // been started.
  ASSERT_EQ(EFI_SUCCESS, Machine.Boot());
  const std::u16string Accepted = u"3X 47.F6";
  SMM_IDENTITY_REQUEST Request = {};
  Request.Command = SMM_IDENTITY_STORE_FACTORY_CONFIG;
  // This string lies in ordinary host memory, an address the handler refuses with
  // EFI_ACCESS_DENIED when given it directly.
  Request.Text = (EFI_PHYSICAL_ADDRESS)(UINTN)Accepted.c_str();
  // Preset to an error that neither request should return, so it cannot pass for an answer.
  Request.Status = EFI_INVALID_PARAMETER;
  EXPECT_EQ(EFI_SUCCESS, SmmIdentityWrite(&Request));
  const emu::Variable *Stored = Machine.Variables().Find(u"FactoryConfig", gFactoryVariableGuid);
  ASSERT_NE(nullptr, Stored);
  std::vector<UINT8> Expected(500, 0);
  std::memcpy(Expected.data(), Accepted.data(), Accepted.size() * sizeof(char16_t));
  EXPECT_EQ(Expected, Stored->Data);

  const std::u16string Refused = u"3X 47.F7";
  Request.Command = SMM_IDENTITY_SUBMIT_FEATURE_BYTE;
  Request.Text = (EFI_PHYSICAL_ADDRESS)(UINTN)Refused.c_str();
  Request.Status = EFI_INVALID_PARAMETER;
  // Unlike Handle, the channel returns the verdict on the command itself.
  EXPECT_EQ(EFI_CRC_ERROR, SmmIdentityWrite(&Request));
  // The failed check must leave the record of the first request as it was.
  EXPECT_EQ(Expected, Machine.Variables().Find(u"FactoryConfig", gFactoryVariableGuid)->Data);

  ASSERT_NE(nullptr, Machine.Smm());
  emu::SmmRegionTable &Regions = Machine.Smm()->Regions;
  // After one accepted and one refused request, each region must read as conventional memory
  // again, so neither outcome may leave one marked as in use.
  for (std::size_t Index = 0; Index < Regions.RegionCount(); Index++) {
    EXPECT_EQ((UINT32)EfiConventionalMemory, Regions.Entry(Index).Type) << Index;
  }
}

}  // namespace
