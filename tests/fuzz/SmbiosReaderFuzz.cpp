// The driver's SMBIOS record reader over one arbitrary record lying at the
// end of a published structure table: the record opens only when its
// formatted area fits, every field and string is read through the reader,
// and each string is compared with a plain reading of the bytes. A read
// past the table is a finding of ASan (the table is a heap block of
// exactly its size).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "lib/Pool.h"
#include "sysinfo/SmbiosReader.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// String Number (1-based) of the set, read plainly: NUL-separated strings
// up to the empty one that closes the set; one without its NUL before the
// end of the table is missing, as are the ones after it.
std::optional<std::string> PlainString(const CHAR8 *Start, size_t Size, size_t Number) {
  size_t At = 0;
  for (size_t Index = 1; At < Size; Index++) {
    const void *Nul = std::memchr(Start + At, 0, Size - At);
    if (Nul == nullptr || Nul == Start + At) {
      return std::nullopt;
    }
    size_t Length = (size_t)((const CHAR8 *)Nul - (Start + At));
    if (Index == Number) {
      return std::string(Start + At, Length);
    }
    At += Length + 1;
  }
  return std::nullopt;
}

bool IsAscii(const std::string &Text) {
  for (char Character : Text) {
    if ((unsigned char)Character >= 0x80) {
      return false;
    }
  }
  return true;
}

void CheckString(const SMBIOS_RECORD &Record, size_t Number, const CHAR16 *Text) {
  if (Number == 0) {
    FUZZ_CHECK(Text == nullptr || Text[0] == 0, "string 0 is not empty");
    return;
  }
  std::optional<std::string> Plain = PlainString(Record.Strings.Start, Record.Strings.Size, Number);
  if (!Plain) {
    FUZZ_CHECK(Text == nullptr, "a string the set does not hold was read");
    return;
  }
  FUZZ_CHECK(Text != nullptr || !IsAscii(*Plain), "string " + std::to_string(Number) + " was not read");
  if (Text != nullptr) {
    // ASCII characters read as themselves; how a byte above 0x7F widens
    // is the library's AsciiToUcs2's to say, so only its place is checked.
    for (size_t Index = 0; Index <= Plain->size(); Index++) {
      unsigned char Byte = Index < Plain->size() ? (unsigned char)(*Plain)[Index] : 0;
      FUZZ_CHECK(Byte >= 0x80 ? Text[Index] != 0 : Text[Index] == Byte,
                 "string " + std::to_string(Number) + " was read wrong");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  static std::unique_ptr<emu::Machine> Machine = setup_fuzz::BootDefaultNotebook();
  if (Size == 0) {
    return 0;  // a record handed out starts inside its table
  }
  std::unique_ptr<UINT8[]> Table(new UINT8[Size]);
  std::memcpy(Table.get(), Data, Size);
  SMBIOS_TABLE_BOUNDS Bounds = {};
  Bounds.Ranges[0] = {(UINTN)Table.get(), (UINTN)Table.get() + Size};
  Bounds.Count = 1;
  const UINTN LiveBefore = Machine->Pool().Stats().LiveBlocks;

  SMBIOS_RECORD Record = {};
  const bool Opens = SmbiosRecordOpen((const EFI_SMBIOS_TABLE_HEADER *)Table.get(), &Bounds, &Record);
  FUZZ_CHECK(Opens == (Size >= 4 && Data[1] >= 4 && Data[1] <= Size), "the record opened wrongly");
  if (!Opens) {
    return 0;
  }
  FUZZ_CHECK(Record.Length == Data[1] && Record.Strings.Start == (const CHAR8 *)Table.get() + Record.Length &&
                 Record.Strings.Size == std::min<size_t>(Size, SMBIOS_RECORD_MAX_SPAN) - Record.Length,
             "the record's parts are misplaced");
  for (UINTN Offset = 0; Offset <= Record.Length + 4; Offset++) {
    const bool Present = Offset + 4 <= Record.Length;
    UINT32 Plain = 0;
    if (Present) {
      std::memcpy(&Plain, Table.get() + Offset, 4);  // little-endian host
    }
    FUZZ_CHECK(SmbiosDword(&Record, Offset) == (Present ? Plain : 0));
    FUZZ_CHECK(SmbiosByte(&Record, Offset) == (Offset < Record.Length ? Table[Offset] : 0));
    CHAR16 *Text = ReadSmbiosStringField(&Record, Offset);
    if (Offset < Record.Length) {
      CheckString(Record, Table[Offset], Text);
    } else {
      FUZZ_CHECK(Text == nullptr, "a string field beyond the formatted area was read");
    }
    PoolFreeAndClear(&Text);
  }
  FUZZ_CHECK(Machine->Pool().Stats().LiveBlocks == LiveBefore, Machine->Pool().LeakReport());
  return 0;
}
