// The configuration-string routines of the driver's library over arbitrary
// strings: HexToBytes, DecodeConfigName and ParseConfigHeader, each held
// to its contract (sizes, counts, decoded values) and to the pool (no
// block left behind).
#include <cstdint>
#include <cstring>
#include <vector>

#include "lib/ConfigString.h"
#include "lib/Pool.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// The -1 for anything that is not a hex digit is what LeadingHex stops on; ExpectedBytes has no
// such test, so its callers pass it only ranges already known to be digits.
int HexValue(char16_t Unit) {
  if (Unit >= u'0' && Unit <= u'9') return Unit - u'0';
  if (Unit >= u'A' && Unit <= u'F') return Unit - u'A' + 10;
  if (Unit >= u'a' && Unit <= u'f') return Unit - u'a' + 10;
  return -1;
}

// Counts the unbroken run of hex digits starting at From; a From at or past the end gives 0
// without touching the text.
size_t LeadingHex(const std::u16string &Text, size_t From = 0) {
  size_t Count = 0;
  while (From + Count < Text.size() && HexValue(Text[From + Count]) >= 0) {
    Count++;
  }
  return Count;
}

// Digits into bytes, high nibble first, an odd last digit padded with 0.
std::vector<UINT8> ExpectedBytes(const std::u16string &Text, size_t From, size_t Count) {
  std::vector<UINT8> Bytes((Count + 1) / 2, 0);
  for (size_t Index = 0; Index < Count; Index++) {
    // Even indexes fill the high nibble and odd ones the low: "1A3" gives 0x1A, then 0x30, as no
    // fourth digit fills the last nibble.
    Bytes[Index / 2] |= (UINT8)(HexValue(Text[From + Index]) << (Index % 2 == 0 ? 4 : 0));
  }
  return Bytes;
}

void CheckHexToBytes(const std::u16string &Text) {
  const CHAR16 *Digits = (const CHAR16 *)Text.c_str();
  const size_t Count = LeadingHex(Text);
  const std::vector<UINT8> Expected = ExpectedBytes(Text, 0, Count);

  // The extra byte is a guard beyond the size passed in, and it keeps the buffer non-empty when
  // the text has no leading digits.
  std::vector<UINT8> Buffer(Expected.size() + 1, 0xCC);
  UINTN Size = Expected.size();
  UINTN Digits_ = 0;
  FUZZ_CHECK(HexToBytes(Buffer.data(), &Size, Digits, &Digits_) == EFI_SUCCESS);
  FUZZ_CHECK(Size == Expected.size() && Digits_ == Count);
  FUZZ_CHECK(std::vector<UINT8>(Buffer.begin(), Buffer.begin() + Expected.size()) == Expected);
  FUZZ_CHECK(Buffer.back() == 0xCC, "HexToBytes wrote past the size it was given");

  // With no bytes expected there is no smaller size to try, and the subtraction below would wrap.
  if (!Expected.empty()) {
    std::vector<UINT8> Small(Expected.size() - 1 + 1, 0xCC);
    UINTN SmallSize = Expected.size() - 1;
    FUZZ_CHECK(HexToBytes(Small.data(), &SmallSize, Digits, nullptr) == EFI_BUFFER_TOO_SMALL);
    // The refusal must report the size needed, and must leave even the bytes that would have
    // fitted untouched.
    FUZZ_CHECK(SmallSize == Expected.size());
    FUZZ_CHECK(Small == std::vector<UINT8>(Small.size(), 0xCC), "a buffer too small was written");
  }
}

void CheckDecodeConfigName(const std::u16string &Text) {
  const CHAR16 *Digits = (const CHAR16 *)Text.c_str();
  // Counts whole groups over the entire text, hex or not; leftover units at the end are dropped.
  const size_t Characters = Text.size() / CONFIG_NAME_DIGITS_PER_CHARACTER;
  const UINTN Need = (Characters + 1) * sizeof(CHAR16);
  std::vector<CHAR16> Name(Characters + 2, 0xCCCC);
  UINTN Size = Need;
  EFI_STATUS Status = DecodeConfigName(Name.data(), &Size, Digits);
  // Checked ahead of the status because the size must come back as Need for refusals too.
  FUZZ_CHECK(Size == Need);
  FUZZ_CHECK(Name.back() == 0xCCCC, "DecodeConfigName wrote past the size it was given");
  // The name holds the whole groups of hex digits up to the first bad one.
  size_t Good = 0;
  // For "0041004G" the second group has only three digits, so Good stays 1: the call must return
  // EFI_INVALID_PARAMETER with 0x0041 and a terminator in Name.
  while (Good < Characters && LeadingHex(Text, Good * 4) >= 4) {
    Good++;
  }
  const EFI_STATUS Expected =
      Characters == 0 ? EFI_BUFFER_TOO_SMALL : (Good == Characters ? EFI_SUCCESS : EFI_INVALID_PARAMETER);
  FUZZ_CHECK(Status == Expected);
  FUZZ_CHECK(Name[Good] == 0, "the name is not terminated after its good characters");
  for (size_t Index = 0; Index < Good; Index++) {
    std::vector<UINT8> Bytes = ExpectedBytes(Text, Index * 4, 4);
    FUZZ_CHECK(Name[Index] == (CHAR16)((Bytes[0] << 8) | Bytes[1]));
  }
}

void CheckParseConfigHeader(const std::u16string &Text) {
  EFI_GUID Guid = {};
  CHAR16 *Name = nullptr;
  EFI_STATUS Status = ParseConfigHeader((const CHAR16 *)Text.c_str(), &Guid, &Name);
  FUZZ_CHECK(Status == EFI_SUCCESS || Status == EFI_INVALID_PARAMETER);
  if (Status == EFI_SUCCESS) {
    FUZZ_CHECK(Name != nullptr);
    // The length test comes first so that the index after it stays inside the text.
    FUZZ_CHECK(Text.size() > CONFIG_HEADER_NAME_DIGITS && Text[CONFIG_HEADER_GUID_END] == u'&');
    FUZZ_CHECK(LeadingHex(Text, CONFIG_HEADER_GUID_DIGITS) >= CONFIG_HEADER_GUID_DIGIT_COUNT);
    std::vector<UINT8> GuidBytes = ExpectedBytes(Text, CONFIG_HEADER_GUID_DIGITS, CONFIG_HEADER_GUID_DIGIT_COUNT);
    // A raw memory comparison: the digits spell the GUID's bytes in storage order, with no
    // swapping of its fields.
    FUZZ_CHECK(std::memcmp(&Guid, GuidBytes.data(), sizeof(Guid)) == 0);
  }
  // Outside the success branch, so a name handed out with a refusal is also freed before the
  // caller's block count.
  if (Name != nullptr) {
    PoolFreeAndClear(&Name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  static std::unique_ptr<emu::Machine> Machine = setup_fuzz::BootDefaultNotebook();
  const std::u16string Text = setup_fuzz::Ucs2FromBytes(Data, Size);
  // The machine is booted once and reused for later inputs, so the leak check compares with a
  // count taken afresh for each input.
  const UINTN LiveBefore = Machine->Pool().Stats().LiveBlocks;

  CheckHexToBytes(Text);
  CheckDecodeConfigName(Text);
  CheckParseConfigHeader(Text);

  FUZZ_CHECK(Machine->Pool().Stats().LiveBlocks == LiveBefore, Machine->Pool().LeakReport());
  FUZZ_CHECK(Machine->Faults().Empty(), Machine->Faults().Describe());
  return 0;
}
