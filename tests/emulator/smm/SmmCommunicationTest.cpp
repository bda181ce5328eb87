// The SMM communication regions and their configuration table, and
// Communicate's checks of a buffer before any handler sees it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "emulator/machine/Machine.h"
#include "emulator/smm/SmmCommunication.h"
#include "emulator/smm/SmmRegionTable.h"
#include "emulator/smm/SmmServices.h"
#include "tests/emulator/EmulatorFixture.h"

namespace {

// Tests the SMM region table by reading its raw bytes at fixed offsets and by asking which address
// ranges it accepts, then tests Communicate with buffers placed inside, across and outside the
// regions. A Communicate buffer starts with a 24-byte header, a 16-byte GUID and an 8-byte message
// length, and the message follows. Each case checks the returned status, what the handler saw, the
// size written back and the faults the machine recorded. ReadAt copies the bytes out, so an offset
// needs no alignment.
template <typename T>
T ReadAt(const void *Base, std::size_t Offset) {
  T Value;
  std::memcpy(&Value, static_cast<const UINT8 *>(Base) + Offset, sizeof(T));
  return Value;
}

// Addresses are handled as integers, so the tests can form ones before or past a region without
// doing arithmetic on invalid pointers.
UINT64 Address(const void *Pointer) { return (UINT64)(UINTN)Pointer; }

// A bare machine, powered on, with SMM of regions of Pages pages; the SMM
// Communication it serves is that SMM's.
emu::SmmServices &StartedSmm(emu::Machine &Machine, const std::vector<UINT32> &Pages) {
  Machine.PowerOn();
  return Machine.StartSmm(Pages, {});
}

// ---------------------------------------------------------------------------
// The region table

TEST(EmuSmmRegionTable, PublishesOneFreeDescriptorPerRegion) {
  const std::vector<UINT32> Pages = {1, 2, 1};
  emu::SmmRegionTable Regions(Pages);
  const void *Table = Regions.Table();
  EXPECT_EQ(1u, ReadAt<UINT32>(Table, 0));   // Version
  EXPECT_EQ(3u, ReadAt<UINT32>(Table, 4));   // NumberOfEntries
  EXPECT_EQ(40u, ReadAt<UINT32>(Table, 8));  // DescriptorSize
  std::vector<UINT64> Starts;
  for (std::size_t Index = 0; Index < Pages.size(); Index++) {
    SCOPED_TRACE(Index);
    // A 16-byte table header comes first, then 40 bytes per descriptor, so descriptor 2 starts at
    // 96. Within a descriptor the type is at 0, the physical start at 8 and the page count at 24.
    const std::size_t Entry = 16 + 40 * Index;
    const UINT64 Start = ReadAt<UINT64>(Table, Entry + 8);
    EXPECT_EQ((UINT32)EfiConventionalMemory, ReadAt<UINT32>(Table, Entry));
    EXPECT_EQ(Pages[Index], ReadAt<UINT64>(Table, Entry + 24));
    EXPECT_EQ(0u, Start % EFI_PAGE_SIZE);
    EXPECT_EQ(Address(Regions.Region(Index).data()), Start);
    ASSERT_EQ(Pages[Index] * EFI_PAGE_SIZE, Regions.Region(Index).size());
    // Regions must start out zeroed. The Communicate tests rely on this when they expect an
    // untouched message byte to be 0.
    EXPECT_EQ(std::vector<UINT8>(Regions.Region(Index).size(), 0),
              std::vector<UINT8>(Regions.Region(Index).begin(), Regions.Region(Index).end()));
    for (UINT64 Earlier : Starts) {
      EXPECT_NE(Earlier, Start);
    }
    Starts.push_back(Start);
  }
}

TEST(EmuSmmRegionTable, ContainsOnlyWhatLiesWhollyInOneRegion) {
  emu::SmmRegionTable Regions({1, 2});
  const UINT64 Two = Address(Regions.Region(1).data());  // the 2-page region
  struct Case {
    const char *Name;
    UINT64 Start;
    UINT64 Size;
    bool Inside;
  };
  // Valid memory of this process that belongs to no region, so being readable is not enough to be
  // accepted.
  const UINT8 Elsewhere[16] = {};
  // In the wrapping case the start is Two + 8 and the size 2^64 - 5, so their 64-bit sum is Two +
  // 3, which lies inside the region. A check that only compared this sum with the region's end
  // would accept it.
  const Case Cases[] = {
      {"the whole region", Two, 2 * EFI_PAGE_SIZE, true},
      {"one byte more than the region", Two, 2 * EFI_PAGE_SIZE + 1, false},
      {"its last byte", Two + 2 * EFI_PAGE_SIZE - 1, 1, true},
      {"across its end", Two + 2 * EFI_PAGE_SIZE - 1, 2, false},
      {"across its start", Two - 1, 2, false},
      {"a size that wraps around", Two + 8, UINT64_MAX - 4, false},
      {"the null address", 0, 1, false},
      {"host memory outside the regions", Address(Elsewhere), sizeof(Elsewhere), false},
  };
  for (const Case &Each : Cases) {
    EXPECT_EQ(Each.Inside, Regions.Contains(Each.Start, Each.Size)) << Each.Name;
  }
}

TEST(EmuSmmRegionTable, RestOfRegionEndsAtTheRegionsEnd) {
  emu::SmmRegionTable Regions({1});
  const UINT64 Start = Address(Regions.Region(0).data());
  // With 100 bytes skipped, 4096 - 100 = 3996 remain. An address outside the regions gives an
  // empty span, as the last two checks show for the byte before the start and for null.
  EXPECT_EQ(EFI_PAGE_SIZE - 100u, Regions.RestOfRegion(Start + 100).size());
  EXPECT_EQ(Regions.Region(0).data() + 100, Regions.RestOfRegion(Start + 100).data());
  EXPECT_TRUE(Regions.RestOfRegion(Start - 1).empty());
  EXPECT_TRUE(Regions.RestOfRegion(0).empty());
}

TEST(EmuSmmRegionTable, WritesToTheTableDoNotMoveTheRegions) {
  emu::SmmRegionTable Regions({1});
  const UINT64 Start = Address(Regions.Region(0).data());
  // Skips the 16-byte table header to reach the first descriptor, whose two start addresses are at
  // offset 8.
  UINT8 *Entry = static_cast<UINT8 *>(Regions.Table()) + 16;
  const UINT64 Forged[2] = {0x1000, 0x100000};  // PhysicalStart, VirtualStart
  std::memcpy(Entry + 8, Forged, sizeof(Forged));
  // The table is writable by whoever holds it, so the range check must rest on the regions' real
  // addresses and not on what the table says.
  EXPECT_FALSE(Regions.Contains(0x1000, 1));
  EXPECT_TRUE(Regions.Contains(Start, EFI_PAGE_SIZE));
}

// ---------------------------------------------------------------------------
// Communicate

constexpr EFI_GUID KnownHandler = {0x1D1C4B0E, 0x62B0, 0x4C52, {0x9E, 0x55, 0x31, 0x4F, 0x0B, 0x7A, 0x2C, 0x10}};
// No test registers a handler for this GUID, so a well-formed buffer carrying it ends in
// EFI_NOT_FOUND.
constexpr EFI_GUID UnknownHandler = {0x6A2E08C4, 0x9F3B, 0x4E07, {0xB1, 0x8D, 0x77, 0x20, 0x5C, 0x3E, 0x91, 0xA4}};

enum class Placement { RegionStart, NearRegionEnd, HostMemory, Null };

// One call to Communicate and its expected outcome. MessageLength is written into the header as it
// stands, so it may disagree with CommSize or with the room in the region. HandlerResult matters
// only where HandlerRuns is true.
struct CommunicateCase {
  const char *Name;
  Placement Where;
  const EFI_GUID *Guid;
  std::optional<UINTN> CommSize;  // none: a null CommSize
  UINT64 MessageLength;
  EFI_STATUS HandlerResult;
  EFI_STATUS Expected;
  bool HandlerRuns;
};
void PrintTo(const CommunicateCase &Case, std::ostream *Out) { *Out << Case.Name; }

// Starts a machine with two one-page regions for each case and registers one handler for
// KnownHandler. The handler records the span it gets and marks its first byte, which lets the test
// tell a message that was delivered from one stopped by the checks.
class EmuSmmCommunicate : public ::testing::TestWithParam<CommunicateCase> {
 protected:
  EmuSmmCommunicate() {
    Smm.AddHandler(KnownHandler, [this](std::span<UINT8> Message) {
      Seen = Message;
      if (!Message.empty()) {
        Message[0] = 0xA5;
      }
      return GetParam().HandlerResult;
    });
  }

  // A buffer whose header sits at Where, with room for 28 bytes when it
  // lies near a region's end (the header and 4 message bytes, less 1).
  UINT8 *Buffer(Placement Where) {
    switch (Where) {
      case Placement::RegionStart:
        return Regions.Region(0).data();
      case Placement::NearRegionEnd:
        // Leaves 27 bytes before the region's end: the whole header fits, and so do 3 message
        // bytes. The test can still write the header and read byte 24 inside the region, while a
        // 4-byte message ends one byte past it.
        return Regions.Region(0).data() + EFI_PAGE_SIZE - 27;
      case Placement::HostMemory:
        return Host;
      case Placement::Null:
        break;
    }
    return nullptr;
  }

  // Members are initialised in the order they are declared, and each of the next three lines uses
  // one above it. Keep this order, as the constructor's body needs Smm ready as well.
  emu::Machine Machine{emu::MachineOptions{.DriverEntry = emu_test::IdleDriver}};
  emu::SmmServices &Services = StartedSmm(Machine, {1, 1});
  emu::SmmRegionTable &Regions = Services.Regions;
  emu::SmmCommunication &Smm = Services.Communication;
  // Stays without a value until the handler runs, so a run with an empty message still differs
  // from no run at all.
  std::optional<std::span<UINT8>> Seen;
  // Large enough for the header and a 4-byte message, and zeroed so that an untouched message byte
  // reads 0.
  alignas(8) UINT8 Host[64] = {};
};

TEST_P(EmuSmmCommunicate, ChecksTheBufferThenDispatches) {
  const CommunicateCase &Case = GetParam();
  // The local variable hides the method of the same name, hence the call through this.
  UINT8 *Buffer = this->Buffer(Case.Where);
  if (Buffer != nullptr) {
    // The header is written for refused placements too, so that the placement or the sizes cause
    // the refusal and not a malformed header.
    std::memcpy(Buffer, Case.Guid, sizeof(EFI_GUID));
    std::memcpy(Buffer + 16, &Case.MessageLength, sizeof(UINT64));
  }
  UINTN Size = Case.CommSize.value_or(0);
  EFI_SMM_COMMUNICATION_PROTOCOL *Protocol = Smm.Protocol();
  // A case without a CommSize passes a null pointer. The 0 put in Size then never reaches
  // Communicate.
  EXPECT_EQ(Case.Expected, Protocol->Communicate(Protocol, Buffer, Case.CommSize ? &Size : nullptr));
  ASSERT_EQ(Case.HandlerRuns, Seen.has_value());
  if (Case.HandlerRuns) {
    EXPECT_EQ(Buffer + 24, Seen->data());
    EXPECT_EQ(Case.MessageLength, Seen->size());
    EXPECT_EQ(0xA5, Buffer[24]);
    if (Case.CommSize) {
      // On return the size covers the header and the message only, so a CommSize of 100 with a
      // 4-byte message comes back as 28.
      EXPECT_EQ(24 + Case.MessageLength, Size);
    }
  } else if (Buffer != nullptr) {
    // A call that reaches no handler must leave both the message and the caller's size as they
    // were.
    EXPECT_EQ(0, Buffer[24]);
    EXPECT_EQ(Case.CommSize.value_or(0), Size);
  }
  // A buffer SMM refuses is the caller's fault; a GUID no handler answers,
  // or a handler's own error, is not.
  const bool Refused = !Case.HandlerRuns && Case.Expected != EFI_NOT_FOUND;
  EXPECT_EQ(Refused ? 1u : 0u, Machine.Faults().Count(emu::FaultArea::Smm)) << Machine.Faults().Describe();
  // Both counts being equal means that the case caused no fault in another area of the machine.
  EXPECT_EQ(Machine.Faults().Entries().size(), Machine.Faults().Count(emu::FaultArea::Smm));
}

// The sizes follow from the 24-byte header: 28 fits a 4-byte message exactly, 23 cannot hold the
// header, and a length of 5 needs 29. Two cases guard against overflow. 24 + (UINT64_MAX - 8)
// wraps to 15, and 24 + UINT64_MAX wraps to 23, so a plain sum would look small enough to pass.
INSTANTIATE_TEST_SUITE_P(
    Cases, EmuSmmCommunicate,
    ::testing::Values(
        CommunicateCase{"ExactSize", Placement::RegionStart, &KnownHandler, 28, 4, EFI_SUCCESS, EFI_SUCCESS, true},
        CommunicateCase{"LargerCommSizeShrinksToTheMessage", Placement::RegionStart, &KnownHandler, 100, 4,
                        EFI_SUCCESS, EFI_SUCCESS, true},
        CommunicateCase{"HandlersStatusIsReturned", Placement::RegionStart, &KnownHandler, 28, 4,
                        EFI_BAD_BUFFER_SIZE, EFI_BAD_BUFFER_SIZE, true},
        CommunicateCase{"NullCommSizeUsesMessageLength", Placement::RegionStart, &KnownHandler, std::nullopt, 4,
                        EFI_SUCCESS, EFI_SUCCESS, true},
        CommunicateCase{"BufferOutsideTheRegions", Placement::HostMemory, &KnownHandler, 28, 4, EFI_SUCCESS,
                        EFI_ACCESS_DENIED, false},
        CommunicateCase{"BufferAcrossARegionsEnd", Placement::NearRegionEnd, &KnownHandler, 28, 4, EFI_SUCCESS,
                        EFI_ACCESS_DENIED, false},
        CommunicateCase{"NullCommSizeMessagePastTheRegion", Placement::NearRegionEnd, &KnownHandler,
                        std::nullopt, 4, EFI_SUCCESS, EFI_ACCESS_DENIED, false},
        CommunicateCase{"NullCommSizeMessageLengthWraps", Placement::RegionStart, &KnownHandler, std::nullopt,
                        UINT64_MAX - 8, EFI_SUCCESS, EFI_ACCESS_DENIED, false},
        CommunicateCase{"UnknownGuid", Placement::RegionStart, &UnknownHandler, 28, 4, EFI_SUCCESS, EFI_NOT_FOUND,
                        false},
        CommunicateCase{"CommSizeBelowTheHeader", Placement::RegionStart, &KnownHandler, 23, 0, EFI_SUCCESS,
                        EFI_BAD_BUFFER_SIZE, false},
        CommunicateCase{"MessageLengthBeyondCommSize", Placement::RegionStart, &KnownHandler, 28, 5, EFI_SUCCESS,
                        EFI_BAD_BUFFER_SIZE, false},
        CommunicateCase{"HugeMessageLength", Placement::RegionStart, &KnownHandler, 28, UINT64_MAX, EFI_SUCCESS,
                        EFI_BAD_BUFFER_SIZE, false},
        CommunicateCase{"NullBuffer", Placement::Null, &KnownHandler, 28, 4, EFI_SUCCESS, EFI_INVALID_PARAMETER,
                        false}),
    [](const ::testing::TestParamInfo<CommunicateCase> &Info) { return std::string(Info.param.Name); });

TEST(EmuSmmCommunicateThis, OnlyTheCurrentMachinesInstanceIsAccepted) {
  emu::Machine Machine{emu::MachineOptions{.DriverEntry = emu_test::IdleDriver}};
  emu::SmmServices &Services = StartedSmm(Machine, {1});
  emu::SmmRegionTable &Regions = Services.Regions;
  emu::SmmCommunication &Smm = Services.Communication;
  // Built over the same regions as the machine's own instance, so the buffer is acceptable to both
  // and only the instance can be the reason for a refusal.
  emu::SmmCommunication Stray(Regions);  // not the machine's SMM
  bool Ran = false;
  Smm.AddHandler(KnownHandler, [&Ran](std::span<UINT8>) {
    Ran = true;
    return EFI_SUCCESS;
  });
  UINT8 *Buffer = Regions.Region(0).data();
  std::memcpy(Buffer, &KnownHandler, sizeof(EFI_GUID));
  // Just the header. The message length was never written and is 0 from the zeroed region, so the
  // handler gets an empty message.
  UINTN Size = 24;
  // The copy holds the same function pointer at another address, so the instance has to be
  // recognised by its address and not by its contents.
  EFI_SMM_COMMUNICATION_PROTOCOL Copy = *Smm.Protocol();
  EXPECT_EQ(EFI_INVALID_PARAMETER, Smm.Protocol()->Communicate(nullptr, Buffer, &Size));
  EXPECT_EQ(EFI_INVALID_PARAMETER, Smm.Protocol()->Communicate(&Copy, Buffer, &Size));
  Stray.AddHandler(KnownHandler, [&Ran](std::span<UINT8>) {
    Ran = true;
    return EFI_SUCCESS;
  });
  EXPECT_EQ(EFI_INVALID_PARAMETER, Stray.Protocol()->Communicate(Stray.Protocol(), Buffer, &Size));
  EXPECT_FALSE(Ran);
  // One fault for each of the three refusals: null, the copy and the stray instance.
  EXPECT_EQ(3u, Machine.Faults().Count(emu::FaultArea::Smm)) << Machine.Faults().Describe();
  // The same buffer and size succeed through the machine's own instance, which shows that the
  // refusals left it usable. The total below stays at 3, so the good call adds no fault.
  EXPECT_EQ(EFI_SUCCESS, Smm.Protocol()->Communicate(Smm.Protocol(), Buffer, &Size));
  EXPECT_TRUE(Ran);
  EXPECT_EQ(3u, Machine.Faults().Entries().size()) << Machine.Faults().Describe();
}

}  // namespace
