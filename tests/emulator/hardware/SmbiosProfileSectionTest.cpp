// The [smbios] section of a profile: records written field by field, the
// end-of-table record it adds, binary files and included text files among
// the records, each fault told with its line, and the default notebook's
// own table.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "emulator/hardware/SmbiosProfileSection.h"
#include "emulator/hardware/SmbiosTable.h"
#include "tests/emulator/SmbiosTestRecords.h"

namespace {

using emu_test::EndOfTable;
using emu_test::SmbiosRecord;
using emu_test::SmbiosTable;
using emu_test::TABLE;

// Feeds small [smbios] sections to the profile parser and compares the resulting bytes, or the
// fault text, with expected values. Numbered turns plain texts into the numbered lines the parser
// takes, and the fixture's Parse hands them over with a temporary directory against which file and
// include names resolve. Expected tables are put together with SmbiosRecord, SmbiosTable and
// EndOfTable, so a layout is checked without going back through the parser. The last test stands
// outside the fixture: it parses the default notebook's own file and splits the result to compare
// record types and lengths.
typedef std::vector<std::pair<int, std::string>> LINES;

// The lines numbered from 1.
LINES Numbered(std::initializer_list<std::string> Texts) {
  LINES Lines;
  for (const std::string &Text : Texts) {
    Lines.emplace_back(int(Lines.size()) + 1, Text);
  }
  return Lines;
}

class SmbiosSection : public ::testing::Test {
 protected:
  SmbiosSection() {
    Dir = std::filesystem::temp_directory_path() / ("smbios-section-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(Dir);
  }
  ~SmbiosSection() override { std::filesystem::remove_all(Dir); }

  bool Parse(const LINES &Lines, TABLE &Table, std::string &Error) {
    return emu::ParseSmbiosProfileSection(Lines, Dir, Table, Error);
  }

  // The unnamed stream closes at the end of the statement, so the text is written out before the
  // parser opens the file; writing the same name again replaces the old text.
  void WriteText(const std::string &Name, const std::string &Text) { std::ofstream(Dir / Name) << Text; }

  std::filesystem::path Dir;
};

TEST_F(SmbiosSection, FieldsStringsAndOffsetsMakeTheRecordByteForByte) {
  TABLE Table;
  std::string Error;
  // 'str' puts the string into the set and its number into the field: 1, then 2, and 0 for the
  // empty string, which does not join the set. 'string' only adds to the set, so it becomes string
  // 3 with no byte in the formatted area. The 'bytes' line gives no offset and lands where the
  // qword ended, at 26h.
  ASSERT_TRUE(Parse(Numbered({
                        "# a system record",
                        "record 1 0x0001           # System Information",
                        "  04h str   \"Contoso\"",
                        "  05h str   Product Name Here",
                        "  06h str   \"\"            # no version",
                        "  07h byte  0x7F",
                        "  08h uuid  00112233-4455-6677-8899-AABBCCDDEEFF",
                        "  18h word  0x1234",
                        "  1Ah dword 4000000000",
                        "  1Eh qword 0x0102030405060708",
                        "      bytes 0A 0x0B ff",
                        "  string \"extra \\\"quoted\\\" # not a comment\"",
                        "end",
                        "record 127 255",
                    }),
                    Table, Error))
      << Error;
  // The first three UUID groups are stored low byte first and the last two as written. Numbers are
  // little-endian as well: 4000000000 is 0xEE6B2800, stored as 00 28 6B EE.
  const TABLE Fields = {1,    2,    0,    0x7F,                          // 04h-07h
                        0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,  // the UUID
                        0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF,  //
                        0x34, 0x12,                                      // 18h
                        0x00, 0x28, 0x6B, 0xEE,                          // 1Ah: 4,000,000,000
                        0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,  // 1Eh
                        0x0A, 0x0B, 0xFF};
  // The section writes its own type 127 record with handle 255, so no second one is added.
  EXPECT_EQ(SmbiosTable(
                {SmbiosRecord(1, 0x0001, Fields, {"Contoso", "Product Name Here", "extra \"quoted\" # not a comment"}),
                 EndOfTable(0x00FF)}),
            Table);
}

TEST_F(SmbiosSection, TheEndOfTableRecordIsAddedWithTheFirstFreeHandle) {
  TABLE Table = {0xAA};  // the section's table is appended
  std::string Error;
  // Handles 0, 1 and 3 are taken, so the added record gets 2, not the one after the highest. A new
  // 'record' line closes the record before it; 'end' is optional.
  ASSERT_TRUE(Parse(Numbered({"record 0 0", "record 4 1", "  byte 3", "record 7 3"}), Table, Error)) << Error;
  EXPECT_EQ(SmbiosTable({{0xAA}, SmbiosRecord(0, 0), SmbiosRecord(4, 1, {3}), SmbiosRecord(7, 3), EndOfTable(2)}),
            Table);

  // A section with only comments and blank lines yields no bytes at all, not a lone end-of-table
  // record.
  TABLE Empty;
  ASSERT_TRUE(Parse(Numbered({"# nothing", ""}), Empty, Error)) << Error;
  EXPECT_TRUE(Empty.empty());
}

TEST_F(SmbiosSection, FaultsAreToldWithTheirLine) {
  std::string ManyBytes = "bytes";
  // With the 4-byte header, 252 data bytes make 256, one more than the one-byte length field can
  // hold.
  for (int Index = 0; Index < 252; Index++) {
    ManyBytes += " 00";
  }
  struct Case {
    LINES Lines;
    std::string Error;
  };
  const Case Cases[] = {
      {Numbered({"record 1 1", "frobnicate 2"}), "line 2: unknown directive 'frobnicate'"},
      {Numbered({"byte 1"}), "line 1: 'byte' outside a record: start one with 'record TYPE HANDLE'"},
      {Numbered({"string \"x\""}), "line 1: 'string' outside a record: start one with 'record TYPE HANDLE'"},
      {Numbered({"end"}), "line 1: 'end' outside a record: start one with 'record TYPE HANDLE'"},
      {Numbered({"record 1 1", "06h byte 1"}), "line 2: the field said to be at 06h lands at 04h"},
      {Numbered({"record 1 1", "04h record 2 2"}), "line 2: an offset may only start a field line"},
      {Numbered({"record 1 1", "byte 256"}), "line 2: 'byte' takes one number of 1 byte(s)"},
      {Numbered({"record 1 1", "word 0x10000"}), "line 2: 'word' takes one number of 2 byte(s)"},
      {Numbered({"record 1 1", "dword 12abc"}), "line 2: 'dword' takes one number of 4 byte(s)"},
      {Numbered({"record 1 1", "bytes 1 2"}), "line 2: 'bytes' takes hexadecimal bytes such as 3F; '1' is not one"},
      {Numbered({"record 1 1", "uuid 0011-22"}), "line 2: 'uuid' takes a UUID written 8-4-4-4-12"},
      {Numbered({"record 1 1", "str \"open"}), "line 2: the quoted text has no closing quote"},
      {Numbered({"record 1 1", "str \"a\" b"}), "line 2: text after the closing quote"},
      {Numbered({"record 1 1", "string \"\""}), "line 2: a string of the set cannot be empty"},
      {Numbered({"record 1"}), "line 1: 'record' takes a type (0-255) and a handle (0-0xFFFF)"},
      {Numbered({"record 256 1"}), "line 1: 'record' takes a type (0-255) and a handle (0-0xFFFF)"},
      {Numbered({"record 1 0xFFFE"}), "line 1: handle 0xFFFE is reserved"},
      {Numbered({"record 1 5", "end", "record 2 0x05"}),
       "line 3: handle 0x0005 is already the handle of the record of line 1"},
      {Numbered({"record 1 1", ManyBytes}), "line 2: the formatted area grows past 255 bytes"},
      {Numbered({"end 1"}), "line 1: 'end' outside a record: start one with 'record TYPE HANDLE'"},
  };
  for (const Case &Each : Cases) {
    SCOPED_TRACE(Each.Lines.back().second.substr(0, 40));
    TABLE Table;
    std::string Error;
    EXPECT_FALSE(Parse(Each.Lines, Table, Error));
    EXPECT_EQ(0u, Error.find(Each.Error)) << Error;
    // Table stays empty even where a sound record came before the fault, so no part of a failed
    // section is handed out.
    EXPECT_TRUE(Table.empty());
  }
}

TEST_F(SmbiosSection, ABinaryFileJoinsTheRecordsWithoutItsOwnEndOfTable) {
  const TABLE Dumped =
      SmbiosTable({SmbiosRecord(0, 0x0000, {1}, {"Vendor"}), SmbiosRecord(1, 0x0001), EndOfTable(0x0009)});
  std::string Error;
  ASSERT_TRUE(emu::WriteSmbiosDumpFile(Dir / "machine.bin", Dumped, Error)) << Error;
  TABLE Table;
  // 'file' closes the open type 4 record. The dump's end record, handle 9, is dropped; the new one
  // goes last with handle 2, since 0, 1, 0x10 and 0x11 are taken.
  ASSERT_TRUE(Parse(Numbered({"record 4 0x10", "  byte 7", "file machine.bin", "record 17 0x11"}), Table, Error))
      << Error;
  EXPECT_EQ(SmbiosTable({SmbiosRecord(4, 0x10, {7}), SmbiosRecord(0, 0x0000, {1}, {"Vendor"}), SmbiosRecord(1, 0x0001),
                         SmbiosRecord(17, 0x11), EndOfTable(2)}),
            Table);

  TABLE Clash;
  EXPECT_FALSE(Parse(Numbered({"record 4 1", "file machine.bin"}), Clash, Error));
  EXPECT_EQ("line 2: handle 0x0001 is already the handle of the record of line 1", Error);

  // The length is passed because the bytes contain NULs, at which a plain C string would end. The
  // record claims 3 bytes, fewer than its own header.
  std::ofstream(Dir / "broken.bin", std::ios::binary) << std::string("\x01\x03\x00\x00\x00\x00", 6);
  EXPECT_FALSE(Parse(Numbered({"", "file \"broken.bin\""}), Clash, Error));
  EXPECT_EQ(
      "line 2: " + (Dir / "broken.bin").string() + ": offset 0x0: type 1 record (handle 0x0): length 3 is below 4",
      Error);
}

TEST_F(SmbiosSection, AnIncludedFileReadsAsIfItStoodThereAndTellsItsOwnLines) {
  std::filesystem::create_directories(Dir / "parts");
  // 'include cache.txt' is resolved against the directory of cpu.txt, not against Dir, which holds
  // no such file.
  WriteText("parts/cpu.txt", "record 4 4\n  04h str \"CPU\"\ninclude cache.txt\n");
  WriteText("parts/cache.txt", "record 7 5\n  word 0x0180\n");
  TABLE Table;
  std::string Error;
  ASSERT_TRUE(Parse(Numbered({"record 0 0", "include parts/cpu.txt"}), Table, Error)) << Error;
  EXPECT_EQ(SmbiosTable({SmbiosRecord(0, 0), SmbiosRecord(4, 4, {1}, {"CPU"}), SmbiosRecord(7, 5, {0x80, 0x01}),
                         EndOfTable(1)}),
            Table);

  WriteText("parts/cache.txt", "record 7 5\n  word 0x0180\n  oops\n");
  TABLE Failed;
  EXPECT_FALSE(Parse(Numbered({"", "include parts/cpu.txt"}), Failed, Error));
  EXPECT_EQ("line 2: " + (Dir / "parts/cpu.txt").string() + ":3: " + (Dir / "parts/cache.txt").string() +
                ":3: unknown directive 'oops'",
            Error);
  emu::SmbiosSectionFault Fault;
  EXPECT_FALSE(emu::ParseSmbiosProfileSection(Numbered({"", "include parts/cpu.txt"}), Dir, Failed, Fault));
  EXPECT_EQ(2, Fault.Line) << "the section's line, not a line of the included files";
  EXPECT_EQ((Dir / "parts/cpu.txt").string() + ":3: " + (Dir / "parts/cache.txt").string() +
                ":3: unknown directive 'oops'",
            Fault.Reason);

  // A file that includes itself would never end, so nesting is bounded. The check looks for the
  // message anywhere in Error, as locations come before it.
  WriteText("loop.txt", "include loop.txt\n");
  EXPECT_FALSE(Parse(Numbered({"include loop.txt"}), Failed, Error));
  EXPECT_NE(std::string::npos, Error.find("includes nest deeper than 8 files")) << Error;
  EXPECT_FALSE(Parse(Numbered({"include none.txt"}), Failed, Error));
  EXPECT_EQ("line 1: " + (Dir / "none.txt").string() + ": does not exist", Error);
}

// The default notebook's records, with the formatted-area length that
// each type has in SMBIOS 3.x.
TEST(SmbiosNotebookTable, TheDefaultNotebooksRecordsParseWithTheirFullLengths) {
  TABLE Table;
  std::string Error;
  ASSERT_TRUE(emu::ParseSmbiosProfileSection(Numbered({"include notebook-smbios.txt"}),
                                             SETUP_SOURCE_DIR "/emulator/profiles", Table, Error))
      << Error;
  std::vector<emu::SmbiosRecordSpan> Records;
  ASSERT_TRUE(emu::SplitSmbiosTable(Table, Records, Error)) << Error;
  // Lengths count the 4-byte header, so type 127 is header only. A type that is not listed makes
  // at() throw and fails the test, so a new kind of record needs an entry here.
  const std::map<uint8_t, uint8_t> Lengths = {{0, 0x1A},  {1, 0x1B},  {2, 0x0F},  {3, 0x16},  {4, 0x30},  {7, 0x1B},
                                              {16, 0x17}, {17, 0x28}, {19, 0x1F}, {22, 0x1A}, {127, 0x04}};
  std::vector<int> Types;
  for (const emu::SmbiosRecordSpan &Record : Records) {
    Types.push_back(Record.Type);
    EXPECT_EQ(Lengths.at(Record.Type), Record.Length) << "type " << int(Record.Type);
  }
  // The order is that of the table, with repeated types kept, so adding, removing or moving a
  // record in the notebook's file means changing this list.
  EXPECT_EQ(std::vector<int>({0, 1, 2, 3, 4, 7, 7, 7, 7, 16, 17, 17, 19, 22, 127}), Types);
}

}  // namespace
