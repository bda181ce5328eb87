// SMBIOS structure tables: the record walk and each kind of malformed
// table it refuses, and the binary table files (raw tables and the
// entry-point dumps of dmidecode --dump-bin).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "emulator/hardware/SmbiosTable.h"
#include "tests/emulator/SmbiosTestRecords.h"

namespace {

using emu_test::EndOfTable;
using emu_test::SmbiosRecord;
using emu_test::SmbiosTable;
using emu_test::TABLE;

// Checks the record walk and the file loader against small tables, sound and damaged. Sample is
// the common sound table, 50 bytes in four records. SplitSmbiosTable and CheckSmbiosTable get
// tables straight from memory; for the loader, DumpFile puts an entry point in front of a table,
// the fixture's Write stores it and Load reads it back. CountRecords and Checksum work out the
// header values here, apart from the code under test. Several damaged files keep their checksums
// valid so that the loader gets as far as the check that is meant.
TABLE Sample() {
  return SmbiosTable({SmbiosRecord(0, 0x0000, {1, 2, 0x00, 0xF0}, {"Contoso", "1.07"}),
                      SmbiosRecord(4, 0x0004, {0x01, 0x03}), SmbiosRecord(17, 0x0011, {0x10, 0x00}, {"DIMM A"}),
                      EndOfTable(0x0012)});
}

TEST(SmbiosTable, SplitGivesEachRecordWithItsStringSet) {
  TABLE Table = Sample();
  Table.insert(Table.end(), {0xDE, 0xAD});  // after the end-of-table record: not part of the table
  std::vector<emu::SmbiosRecordSpan> Records;
  std::string Error;
  ASSERT_TRUE(emu::SplitSmbiosTable(Table, Records, Error)) << Error;
  struct Expected {
    size_t Offset, Size;
    uint8_t Type, Length;
    uint16_t Handle;
  };
  // A record's size is its formatted area plus its string set. The first has 8 bytes, then 8 for
  // "Contoso" and 5 for "1.07", each with its NUL, and a closing NUL: 22, where the next one
  // starts. A record without strings still ends in two NULs, so the type 4 record takes 6 + 2 = 8.
  const Expected Want[] = {
      {0, 22, 0, 8, 0x0000}, {22, 8, 4, 6, 0x0004}, {30, 14, 17, 6, 0x0011}, {44, 6, 127, 4, 0x0012}};
  ASSERT_EQ(std::size(Want), Records.size());
  for (size_t Index = 0; Index < Records.size(); Index++) {
    SCOPED_TRACE(Index);
    EXPECT_EQ(Want[Index].Offset, Records[Index].Offset);
    EXPECT_EQ(Want[Index].Size, Records[Index].Size);
    EXPECT_EQ(Want[Index].Type, Records[Index].Type);
    EXPECT_EQ(Want[Index].Length, Records[Index].Length);
    EXPECT_EQ(Want[Index].Handle, Records[Index].Handle);
  }
}

TEST(SmbiosTable, MalformedTablesAreRefusedWithTheOffsetAndTheReason) {
  const TABLE Good = SmbiosRecord(1, 0x0001, {1}, {"X"});  // 8 bytes
  struct Case {
    const char *Name;
    TABLE Table;
    const char *Error;
  };
  // The tail starts at offset 8, after a sound record, so the expected offsets show that positions
  // count from the table's start, not the record's.
  auto After = [&](TABLE Tail) {
    TABLE Table = Good;
    Table.insert(Table.end(), Tail.begin(), Tail.end());
    return Table;
  };
  // Offsets point at the fault, which may lie past the record's start. For the tab, the strings
  // begin at 0xC after a 4-byte formatted area, "Board" and its NUL take 6 bytes, 'A' sits at 0x12
  // and the tab at 0x13.
  const Case Cases[] = {
      {"a header cut short", After({0x11, 0x28}), "offset 0x8: a record header needs 4 bytes, 2 are left in the table"},
      {"a length below 4", After({0x11, 0x03, 0x12, 0x00, 0, 0}),
       "offset 0x8: type 17 record (handle 0x12): length 3 is below 4"},
      {"a formatted area past the end", After({0x11, 0x28, 0x12, 0x00, 1, 2, 3}),
       "offset 0x8: type 17 record (handle 0x12): the formatted area of length 40 runs past the end of the table"},
      {"strings without their final NUL", After({0x11, 0x05, 0x12, 0x00, 0x01, 'A', 'B', 0}),
       "offset 0xD: type 17 record (handle 0x12): the string set has no terminator (two NULs) before the end"},
      {"no strings and one NUL", After({0x11, 0x04, 0x12, 0x00, 0}),
       "offset 0xC: type 17 record (handle 0x12): the string set has no terminator"},
      {"a handle given twice", After(SmbiosRecord(2, 0x0001)),
       "offset 0x8: type 2 record (handle 0x1): an earlier record has the same handle"},
      {"a tab in a string", After(SmbiosRecord(2, 0x0002, {}, {"Board", "A\tB"})),
       "offset 0x13: type 2 record (handle 0x2): string 2 holds the control character 0x9"},
      {"DEL in a string", After(SmbiosRecord(2, 0x0002, {}, {"\x7F"})),
       "offset 0xC: type 2 record (handle 0x2): string 1 holds the control character 0x7F"},
      // The system record's string set lost one of its two NULs: it runs on
      // into the board record's header.
      {"a string set that lost a NUL", [] {
         TABLE Table = SmbiosTable({SmbiosRecord(1, 0x0001, {1}, {"X"}), SmbiosRecord(2, 0x0002, {1}, {"B"}),
                                    EndOfTable(0x0003)});
         // Byte 7 is the NUL that closes the set, after "X" and its own NUL. With it gone, the
         // board record's type byte, 2, is read as the first character of a second string, at
         // offset 7.
         Table.erase(Table.begin() + 7);
         return Table;
       }(),
       "offset 0x7: type 1 record (handle 0x1): string 2 holds the control character 0x2"},
  };
  for (const Case &Each : Cases) {
    SCOPED_TRACE(Each.Name);
    std::string Error;
    EXPECT_FALSE(emu::CheckSmbiosTable(Each.Table, Error));
    EXPECT_EQ(0u, Error.find(Each.Error)) << Error;
  }
}

// ---------------------------------------------------------------------------
// Files

class SmbiosFile : public ::testing::Test {
 protected:
  SmbiosFile() {
    // The process id keeps test processes running side by side out of each other's directory;
    // within one process the destructor clears it before the next test.
    Dir = std::filesystem::temp_directory_path() / ("smbios-file-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(Dir);
  }
  ~SmbiosFile() override { std::filesystem::remove_all(Dir); }

  std::filesystem::path Write(const TABLE &Bytes) {
    std::filesystem::path Path = Dir / "table.bin";
    std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char *>(Bytes.data()), Bytes.size());
    return Path;
  }

  bool Load(const std::filesystem::path &Path, TABLE &Table, std::string &Error) {
    return emu::LoadSmbiosFile(Path, Table, Error);
  }

  std::filesystem::path Dir;
};

// An entry point at 0 and the table at 0x20, as dmidecode --dump-bin
// writes them, its checksums made to hold. Address, Size and the structure
// count go where the anchor's kind keeps them; the count is that of the
// table's records unless given.
struct EntryPointLayout {
  const char *Anchor;
  size_t Length, AddressAt, AddressSize, SizeAt, SizeSize, LengthAt, ChecksumAt;
  bool DmiPart;  // "_DMI_" at 0x10, with its own checksum at 0x15
  size_t CountAt;  // 0: no structure count
};
constexpr EntryPointLayout kSm3 = {"_SM3_", 0x18, 0x10, 8, 0x0C, 4, 6, 5, false, 0};
// The intermediate part lies inside this entry point, from 0x10 to 0x1E, and holds the size,
// address and count; the outer checksum covers it too.
constexpr EntryPointLayout kSm2 = {"_SM_", 0x1F, 0x18, 4, 0x16, 2, 5, 4, true, 0x1C};
constexpr EntryPointLayout kDmi = {"_DMI_", 0x0F, 0x08, 4, 0x06, 2, 0, 5, false, 0x0C};

uint8_t Checksum(const TABLE &Bytes, size_t Start, size_t Length) {
  uint8_t Sum = 0;
  for (size_t Index = Start; Index < Start + Length; Index++) {
    Sum = uint8_t(Sum + Bytes[Index]);
  }
  // The byte that brings the sum to 0 modulo 256: a sum of 0x30 gives 0xD0, and 0 gives 0x100, cut
  // to 0. The checksum's own place must still be 0 when this is called.
  return uint8_t(0x100 - Sum);
}

// The records of a table counted by their header lengths and string sets.
int CountRecords(const TABLE &Table) {
  int Count = 0;
  for (size_t At = 0; At + 4 <= Table.size();) {
    Count++;
    // The end-of-table record is counted before the loop stops, so Sample gives 4, the number the
    // loader expects as well.
    if (Table[At] == 127) {
      break;
    }
    At += Table[At + 1];
    // Looks for two NULs in a row from the end of the formatted area. Without strings they are
    // there at once; with strings, the last one's NUL and the closing NUL form the pair.
    while (At + 1 < Table.size() && !(Table[At] == 0 && Table[At + 1] == 0)) {
      At++;
    }
    At += 2;
  }
  return Count;
}

TABLE DumpFile(const EntryPointLayout &Layout, const TABLE &Table, uint64_t Address = 0x20, uint64_t Size = 0,
               int Count = -1) {
  // 0x20 bytes hold the longest header, 0x1F, and put the table where Address points by default.
  TABLE File(0x20, 0);
  std::memcpy(File.data(), Layout.Anchor, std::strlen(Layout.Anchor));
  if (Layout.LengthAt != 0) {
    File[Layout.LengthAt] = uint8_t(Layout.Length);
  }
  if (Layout.DmiPart) {
    std::memcpy(&File[0x10], "_DMI_", 5);
  }
  // A Size of 0 asks for the table's true size, and a negative Count for the true count; other
  // values build headers that can disagree with the table.
  Size = Size != 0 ? Size : Table.size();
  for (size_t Index = 0; Index < Layout.AddressSize; Index++) {
    File[Layout.AddressAt + Index] = uint8_t(Address >> (8 * Index));
  }
  for (size_t Index = 0; Index < Layout.SizeSize; Index++) {
    File[Layout.SizeAt + Index] = uint8_t(Size >> (8 * Index));
  }
  if (Layout.CountAt != 0) {
    Count = Count >= 0 ? Count : CountRecords(Table);
    File[Layout.CountAt] = uint8_t(Count);
    File[Layout.CountAt + 1] = uint8_t(Count >> 8);
  }
  if (Layout.DmiPart) {
    // The inner checksum goes in before the outer one, which covers its byte; both come after the
    // fields they cover.
    File[0x15] = Checksum(File, 0x10, 0x0F);
  }
  File[Layout.ChecksumAt] = Checksum(File, 0, Layout.Length);
  File.insert(File.end(), Table.begin(), Table.end());
  return File;
}

TEST_F(SmbiosFile, ADumpRoundTripsThroughWriteAndLoad) {
  const TABLE Table = Sample();
  std::string Error;
  std::filesystem::path Path = Dir / "dump.bin";
  ASSERT_TRUE(emu::WriteSmbiosDumpFile(Path, Table, Error)) << Error;
  TABLE Loaded;
  ASSERT_TRUE(Load(Path, Loaded, Error)) << Error;
  EXPECT_EQ(Table, Loaded);
  // The file is an SMBIOS 3.0 entry point with the table at 0x20.
  TABLE File = DumpFile(kSm3, Table);
  File[7] = 3;
  File[10] = 1;
  // DumpFile leaves bytes 7 and 10 at 0, while the written file has 3 and 1 there. That adds 4 to
  // the sum, so the checksum drops by 4.
  File[5] = uint8_t(File[5] - 4);
  std::ifstream In(Path, std::ios::binary);
  EXPECT_EQ(File, TABLE(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()));
}

TEST_F(SmbiosFile, EveryEntryPointKindAndARawTableLoad) {
  const TABLE Table = Sample();
  TABLE WithSlack = Table;
  WithSlack.insert(WithSlack.end(), 8, 0);  // what /sys may add after the end-of-table record
  struct Case {
    const char *Name;
    TABLE File;
  };
  // The size in _SM3_ is an upper bound, so 0x10000 loads even from a small file, whereas a _SM_
  // length past the end is refused. The slack is dropped on loading, as the result must equal
  // Table.
  const Case Cases[] = {
      {"_SM3_", DumpFile(kSm3, Table)},
      {"_SM3_ whose maximum size passes the file's end", DumpFile(kSm3, Table, 0x20, 0x10000)},
      {"_SM_", DumpFile(kSm2, Table)},
      {"_DMI_", DumpFile(kDmi, Table)},
      {"raw", Table},
      {"raw with slack", WithSlack},
  };
  for (const Case &Each : Cases) {
    SCOPED_TRACE(Each.Name);
    TABLE Loaded;
    std::string Error;
    ASSERT_TRUE(Load(Write(Each.File), Loaded, Error)) << Error;
    EXPECT_EQ(Table, Loaded);
  }
}

TEST_F(SmbiosFile, BadFilesAreRefusedWithTheFileTheOffsetAndTheReason) {
  const TABLE Table = Sample();
  TABLE BadSum = DumpFile(kSm2, Table);
  BadSum[4]++;
  // The first record takes 6 bytes and the table starts at 0x20, so the bad one is at 0x26. This
  // layout has no structure count that could disagree first.
  TABLE BadTable = DumpFile(kSm3, SmbiosTable({SmbiosRecord(1, 1), {0x11, 0x02, 0x00, 0x00, 0, 0}}));
  TABLE BadIntermediate = DumpFile(kSm2, Table);
  BadIntermediate[0x15]++;
  BadIntermediate[4]--;  // the outer checksum still holds
  TABLE NoIntermediate = DumpFile(kSm2, Table);
  // Byte 0x11 is the 'D' of "_DMI_". Adding 'D' - 'X' to the inner checksum keeps the inner sum,
  // and with it the outer one, so the missing anchor is the only fault.
  NoIntermediate[0x11] = 'X';
  NoIntermediate[0x15] = uint8_t(NoIntermediate[0x15] + 'D' - 'X');  // both checksums hold
  // A record of printable bytes only (type 'A', length 0x20, handle "AA"),
  // swallowed by the system record's string set when that lost a NUL: only
  // the count of structures tells.
  TABLE Printable = {'A', 0x20, 'A', 'A'};
  Printable.insert(Printable.end(), 0x1C, 'a');
  Printable.insert(Printable.end(), {'s', 0, 0});
  TABLE Lost = SmbiosTable({SmbiosRecord(1, 0x0001, {1}, {"X"}), Printable, EndOfTable(0x0003)});
  Lost.erase(Lost.begin() + 7);
  // The count of 3 is passed by hand, as CountRecords would fall for the same loss: it walks the
  // damaged table too and finds 2.
  TABLE Swallowed = DumpFile(kSm2, Lost, 0x20, 0, 3);
  struct Case {
    const char *Name;
    TABLE File;
    const char *Error;
  };
  const Case Cases[] = {
      {"a wrong checksum", BadSum, "offset 0x0: the _SM_ entry point's checksum does not hold"},
      {"a table outside the file", DumpFile(kSm3, Table, 0x4000),
       "offset 0x10: the _SM3_ entry point places the table at 0x4000, outside the file"},
      {"a table length past the file", DumpFile(kSm2, Table, 0x20, 0x400),
       "offset 0x16: the _SM_ entry point's table of 1024 bytes runs past the end of the file"},
      {"an entry point cut short", TABLE{'_', 'S', 'M', '3', '_', 0, 0x18},
       "offset 0x0: the _SM3_ entry point is cut short"},
      {"a malformed table, told at its offset in the file", BadTable,
       "offset 0x26: type 17 record (handle 0x0): length 2 is below 4"},
      {"a wrong intermediate checksum", BadIntermediate,
       "offset 0x10: the _SM_ entry point's intermediate checksum does not hold"},
      {"no intermediate part", NoIntermediate, "offset 0x10: the _SM_ entry point has no intermediate \"_DMI_\" part"},
      {"a _SM_ count above the records walked", DumpFile(kSm2, Table, 0x20, 0, 5),
       "offset 0x1C: the _SM_ entry point counts 5 structures, the table holds 4"},
      {"a _SM_ count below the records walked", DumpFile(kSm2, Table, 0x20, 0, 3),
       "offset 0x1C: the _SM_ entry point counts 3 structures, the table holds 4"},
      {"a _DMI_ count other than the records walked", DumpFile(kDmi, Table, 0x20, 0, 2),
       "offset 0xC: the _DMI_ entry point counts 2 structures, the table holds 4"},
      {"a record swallowed whole by a string set that lost a NUL", Swallowed,
       "offset 0x1C: the _SM_ entry point counts 3 structures, the table holds 2"},
      {"no record", TABLE{}, "holds no SMBIOS record"},
  };
  for (const Case &Each : Cases) {
    SCOPED_TRACE(Each.Name);
    TABLE Loaded;
    std::string Error;
    std::filesystem::path Path = Write(Each.File);
    EXPECT_FALSE(Load(Path, Loaded, Error));
    EXPECT_EQ(Path.string() + ": " + Each.Error, Error.substr(0, Path.string().size() + 2 + std::strlen(Each.Error)));
    EXPECT_TRUE(Loaded.empty());
  }
  TABLE Loaded;
  std::string Error;
  EXPECT_FALSE(Load(Dir / "missing.bin", Loaded, Error));
  EXPECT_EQ((Dir / "missing.bin").string() + ": does not exist", Error);
}

// The format check against a real table: this machine's own, when it lets
// us read it.
TEST_F(SmbiosFile, ThisMachinesOwnTableLoadsWhenReadable) {
  const std::filesystem::path Own = "/sys/firmware/dmi/tables/DMI";
  // The kernel's raw table, which has no entry point, is often readable by root only; the test is
  // then skipped instead of failing.
  if (access(Own.c_str(), R_OK) != 0) {
    GTEST_SKIP() << Own << " is not readable here";
  }
  TABLE Loaded;
  std::string Error;
  ASSERT_TRUE(Load(Own, Loaded, Error)) << Error;
  std::vector<emu::SmbiosRecordSpan> Records;
  ASSERT_TRUE(emu::SplitSmbiosTable(Loaded, Records, Error)) << Error;
  EXPECT_FALSE(Records.empty());
}

}  // namespace
