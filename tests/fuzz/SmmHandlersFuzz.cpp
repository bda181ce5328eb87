// The emulated SMM handlers of the default notebook over arbitrary
// messages, sent as the driver sends them: header and message in the
// notebook's first communication region, through
// EFI_SMM_COMMUNICATION_PROTOCOL. The first byte picks the case:
//   0  the platform query handler, the rest is the message;
//   1  the identity handler, the rest is the message (its text address as
//      the bytes say, mostly pointing nowhere);
//   2  the identity handler, the first 24 bytes of the rest are the request
//      and the bytes after them its text, placed in the second region, to
//      which the request's address is set (no terminator is added: the
//      handler must stop at the region's end);
//   3  a GUID no handler has.
// A message a handler takes keeps its length, and no emulator fault is
// logged.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "emulator/smm/SmmServices.h"
#include "lib/SmmChannel.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

constexpr EFI_GUID kNoHandlerGuid = {0x0C1D6F2B, 0x7D4E, 0x4F0A, {0x9B, 0x21, 0x5E, 0x83, 0x4A, 0x6C, 0x11, 0x07}};
const EFI_GUID *const kCaseGuids[] = {&gSmmPlatformQueryHandlerGuid, &gSmmIdentityHandlerGuid,
                                      &gSmmIdentityHandlerGuid, &kNoHandlerGuid};
constexpr uint8_t kPlacedText = 2;
constexpr uint8_t kNoHandler = 3;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  static std::unique_ptr<emu::Machine> Machine = setup_fuzz::BootDefaultNotebook();
  if (Size < 1) {
    return 0;
  }
  const uint8_t Case = Data[0] % 4;
  std::span<const uint8_t> Rest(Data + 1, Size - 1);
  emu::SmmServices &Smm = *Machine->Smm();
  std::span<UINT8> Region = Smm.Regions.Region(0);

  if (Case == kPlacedText) {
    const size_t RequestSize = std::min(Rest.size(), sizeof(SMM_IDENTITY_REQUEST));
    std::span<UINT8> TextRegion = Smm.Regions.Region(1);
    std::span<const uint8_t> Text = Rest.subspan(RequestSize);
    Text = Text.first(std::min(Text.size(), TextRegion.size()));
    std::fill(TextRegion.begin(), TextRegion.end(), 0xA5);  // no stray terminator from an earlier run
    std::copy(Text.begin(), Text.end(), TextRegion.begin());
    Rest = Rest.first(RequestSize);
  }
  const size_t Length = std::min(Rest.size(), Region.size() - SMM_COMMUNICATE_HEADER_SIZE);
  auto *Header = reinterpret_cast<EFI_SMM_COMMUNICATE_HEADER *>(Region.data());
  std::memcpy(&Header->HeaderGuid, kCaseGuids[Case], sizeof(EFI_GUID));
  Header->MessageLength = Length;
  std::memcpy(Header->Data, Rest.data(), Length);
  if (Case == kPlacedText && Length >= OFFSET_OF(SMM_IDENTITY_REQUEST, Status)) {
    const EFI_PHYSICAL_ADDRESS Text = (EFI_PHYSICAL_ADDRESS)(UINTN)Smm.Regions.Region(1).data();
    std::memcpy(Header->Data + OFFSET_OF(SMM_IDENTITY_REQUEST, Text), &Text, sizeof(Text));
  }

  UINTN CommSize = SMM_COMMUNICATE_HEADER_SIZE + Length;
  EFI_SMM_COMMUNICATION_PROTOCOL *Protocol = Smm.Communication.Protocol();
  EFI_STATUS Status = Protocol->Communicate(Protocol, Header, &CommSize);

  FUZZ_CHECK(Case != kNoHandler || Status == EFI_NOT_FOUND, "a message without a handler was taken");
  if (Status != EFI_NOT_FOUND) {
    FUZZ_CHECK(CommSize == SMM_COMMUNICATE_HEADER_SIZE + Length, "the communication size changed");
    FUZZ_CHECK(Header->MessageLength == Length, "the message length changed");
  }
  FUZZ_CHECK(Machine->Faults().Empty(), Machine->Faults().Describe());
  return 0;
}
