// The NVRAM file: its byte layout, the store's saves and loads through it,
// and the refusal of every kind of malformed file, which must leave the
// file exactly as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "emulator/runtime/NvramFile.h"
#include "emulator/runtime/VariableStore.h"

namespace {

namespace fs = std::filesystem;
using emu::Variable;
using emu::VariableStore;
typedef std::vector<UINT8> BYTES;

// The three attribute bits are 1, 2 and 4, so NV | BS | RT is the 7 in the layout test, and the
// faults below print BS alone as 0x2 and NV alone as 0x1.
constexpr UINT32 NV = EFI_VARIABLE_NON_VOLATILE;
constexpr UINT32 BS = EFI_VARIABLE_BOOTSERVICE_ACCESS;
constexpr UINT32 RT = EFI_VARIABLE_RUNTIME_ACCESS;
// All sixteen bytes differ, so a swapped byte order shows. In the file the first three fields are
// little-endian (4 3 2 1, 6 5, 8 7) and the last eight bytes keep their order.
constexpr EFI_GUID kGuid = {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};

// A directory of its own for each test, empty at the start.
class NvramFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto *Info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The path holds no process id and is the same on every run, so it is emptied here. There is
    // no TearDown: a test's files stay until its next run.
    Dir_ = fs::path(SETUP_BINARY_DIR) / "test-tmp" / Info->test_suite_name() / Info->name();
    fs::remove_all(Dir_);
    fs::create_directories(Dir_);
  }
  // Only joins the path; directories named in it are not created.
  std::string PathOf(const std::string &Name) const { return (Dir_ / Name).string(); }

  fs::path Dir_;
};

// A file that cannot be opened gives an empty vector, the same as an empty file.
BYTES ReadFile(const std::string &Path) {
  std::ifstream In(Path, std::ios::binary);
  return BYTES((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string &Path, const BYTES &Bytes) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out.write(reinterpret_cast<const char *>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
}

// The caller must make sure that four bytes exist at At. The top byte is cast before the shift
// because it would otherwise be promoted to int, where a value of 0x80 or more shifted by 24 does
// not fit.
UINT32 Le32(const BYTES &Bytes, std::size_t At) {
  return Bytes[At] | Bytes[At + 1] << 8 | Bytes[At + 2] << 16 | static_cast<UINT32>(Bytes[At + 3]) << 24;
}

// Writes the low byte first: 4000000 is 0x003D0900 and becomes 00 09 3D 00. Four bytes must exist
// at At.
void PutLe32(BYTES &Bytes, std::size_t At, UINT32 Value) {
  for (int Index = 0; Index < 4; Index++) {
    Bytes[At + Index] = static_cast<UINT8>(Value >> (8 * Index));
  }
}

// Recomputes the trailing checksum after a test has changed the contents.
void Reseal(BYTES &Bytes) {
  // The last four bytes are overwritten, not added, and are left out of the sum. The file needs at
  // least four bytes, or the size would wrap; the empty-file case therefore does without
  // resealing.
  PutLe32(Bytes, Bytes.size() - 4, emu::Crc32(Bytes.data(), Bytes.size() - 4));
}

// ---------------------------------------------------------------------------
TEST_F(NvramFileTest, LayoutOfOneRecord) {
  BYTES File = emu::nvram::Encode({{u"Ab", kGuid, NV | BS | RT, {0xC0, 0xDE}}});
  const BYTES Expected = {
      'E', 'M', 'U', 'N', 'V', 'R', 'A', 'M', 1, 0, 0, 0, 1, 0, 0, 0,  // header
      7, 0, 0, 0,                                                       // attributes
      4, 3, 2, 1, 6, 5, 8, 7, 9, 10, 11, 12, 13, 14, 15, 16,            // GUID
      6, 0, 0, 0, 2, 0, 0, 0,                                           // name and data lengths
      'A', 0, 'b', 0, 0, 0, 0xC0, 0xDE,                                 // name, data
  };
  // Checked first because std::equal below reads as many bytes from File as Expected has: 16 of
  // header, 28 of fixed record fields, 6 of name and 2 of data, 52 in all.
  ASSERT_EQ(Expected.size() + 4, File.size());
  EXPECT_TRUE(std::equal(Expected.begin(), Expected.end(), File.begin()));
  // The CRC32 of "123456789" is the polynomial's check value.
  EXPECT_EQ(0xCBF43926u, emu::Crc32("123456789", 9));
  // The checksum covers everything before it, the header included, and is stored little-endian.
  EXPECT_EQ(emu::Crc32(File.data(), Expected.size()), Le32(File, Expected.size()));
}

TEST_F(NvramFileTest, NonVolatileVariablesSurviveARestart) {
  // Neither directory in this path exists yet, so the first save has to create them.
  const std::string Path = PathOf("boot/nvram/nvram.bin");
  {
    // The block destroys this store before the second one attaches, so whatever Reloaded holds
    // came from the file.
    VariableStore Store;
    std::string Error = "unchanged";
    // A missing file is no error: attaching succeeds and leaves the message alone.
    ASSERT_TRUE(Store.AttachFile(Path, &Error));
    EXPECT_EQ("unchanged", Error);
    EXPECT_FALSE(fs::exists(Path)) << "a missing file is created at the first save only";
    ASSERT_EQ(EFI_SUCCESS, Store.SetVariable(u"Setup", &kGuid, NV | BS, 3, "abc"));
    // Without the non-volatile bit this variable lives in memory only and must be missing after
    // the reload.
    ASSERT_EQ(EFI_SUCCESS, Store.SetVariable(u"Flags", &kGuid, BS, 1, "f"));
    ASSERT_EQ(EFI_SUCCESS, Store.SetVariable(u"Lang", &kGuid, NV | BS | RT, 5, "en-US"));
    ASSERT_EQ(EFI_SUCCESS, Store.SetVariable(u"Gone", &kGuid, NV | BS, 1, "g"));
    // Size 0 with no attributes deletes the variable, and the deletion has to reach the file too.
    ASSERT_EQ(EFI_SUCCESS, Store.SetVariable(u"Gone", &kGuid, 0, 0, nullptr));
    // Appending turns "abc" into "abcd". The append bit is a request and not a property, so the
    // reloaded attributes are expected to be NV | BS without it.
    ASSERT_EQ(EFI_SUCCESS, Store.SetVariable(u"Setup", &kGuid, NV | BS | EFI_VARIABLE_APPEND_WRITE, 1, "d"));
  }
  // No temporary file may remain beside the real one once the saves are done.
  EXPECT_FALSE(fs::exists(Path + ".tmp"));

  VariableStore Reloaded;
  std::string Error;
  ASSERT_TRUE(Reloaded.AttachFile(Path, &Error)) << Error;
  // Of four names two remain, in the order they were first set; the later append to Setup does not
  // move it behind Lang.
  ASSERT_EQ(2u, Reloaded.Variables().size());
  const Variable &Setup = Reloaded.Variables()[0];
  EXPECT_EQ(u"Setup", Setup.Name);
  EXPECT_TRUE(GuidEquals(kGuid, Setup.Guid));
  EXPECT_EQ(NV | BS, Setup.Attributes);
  EXPECT_EQ((BYTES{'a', 'b', 'c', 'd'}), Setup.Data);
  EXPECT_EQ(u"Lang", Reloaded.Variables()[1].Name);
  EXPECT_EQ(NV | BS | RT, Reloaded.Variables()[1].Attributes);
}

TEST_F(NvramFileTest, ResetKeepsTheFileAndTheNonVolatileVariables) {
  const std::string Path = PathOf("nvram.bin");
  VariableStore Store;
  std::string Error;
  ASSERT_TRUE(Store.AttachFile(Path, &Error));
  ASSERT_EQ(EFI_SUCCESS, Store.SetVariable(u"Kept", &kGuid, NV | BS, 1, "k"));
  // Taken after the non-volatile write, as the reference for both comparisons below.
  const BYTES Saved = ReadFile(Path);
  ASSERT_EQ(EFI_SUCCESS, Store.SetVariable(u"Lost", &kGuid, BS, 1, "l"));
  EXPECT_EQ(Saved, ReadFile(Path)) << "volatile variables are not saved";
  // Reset acts as a restart: Lost goes, Kept stays, and the file keeps its exact bytes.
  Store.Reset();
  EXPECT_EQ(Saved, ReadFile(Path));
  ASSERT_EQ(1u, Store.Variables().size());
  EXPECT_EQ(u"Kept", Store.Variables()[0].Name);
}

TEST_F(NvramFileTest, AttachingReplacesNonVolatileVariablesOnly) {
  const std::string Path = PathOf("nvram.bin");
  std::string Error;
  ASSERT_TRUE(emu::nvram::Save(Path, {{u"OnFile", kGuid, NV | BS, {1}}}, &Error)) << Error;
  VariableStore Store;
  // Both presets come before a file is attached, so they stand for what the store held earlier.
  // Attaching must drop Stale, which is non-volatile and not in the file, and keep Volatile.
  ASSERT_EQ(EFI_SUCCESS, Store.Preset(u"Stale", kGuid, NV | BS, BYTES{2}));
  ASSERT_EQ(EFI_SUCCESS, Store.Preset(u"Volatile", kGuid, BS, BYTES{3}));
  ASSERT_TRUE(Store.AttachFile(Path, &Error)) << Error;
  ASSERT_EQ(2u, Store.Variables().size());
  // The variables from the file come ahead of the volatile one that was there before them.
  EXPECT_EQ(u"OnFile", Store.Variables()[0].Name);
  EXPECT_EQ(u"Volatile", Store.Variables()[1].Name);
}

TEST_F(NvramFileTest, FailedSaveUndoesTheWrite) {
  const std::string Path = PathOf("blocked/nvram.bin");
  VariableStore Store;
  std::string Error;
  // Attached while nothing is in the way; the obstacle is placed afterwards, so that the save
  // meets it and not the load.
  ASSERT_TRUE(Store.AttachFile(Path, &Error));
  WriteFile(PathOf("blocked"), {'x'});  // a file where the directory should be
  EXPECT_EQ(EFI_DEVICE_ERROR, Store.SetVariable(u"V", &kGuid, NV | BS, 1, "v"));
  // The failed write must leave no trace in memory either, or the store would hold a non-volatile
  // value that the next start does not have.
  EXPECT_EQ(nullptr, Store.Find(u"V", kGuid));
  EXPECT_NE(std::string::npos, Store.LastSaveError().find("blocked")) << Store.LastSaveError();
  // Volatile writes don't touch the file and still work.
  EXPECT_EQ(EFI_SUCCESS, Store.SetVariable(u"V", &kGuid, BS, 1, "v"));
}

// A good save after a failed one clears LastSaveError, but the failure
// stays in SaveFailures for the program's exit check.
TEST_F(NvramFileTest, AGoodSaveKeepsTheEarlierFailure) {
  const std::string Path = PathOf("blocked/nvram.bin");
  VariableStore Store;
  std::string Error;
  ASSERT_TRUE(Store.AttachFile(Path, &Error));
  WriteFile(PathOf("blocked"), {'x'});
  EXPECT_EQ(EFI_DEVICE_ERROR, Store.SetVariable(u"Lost", &kGuid, NV | BS, 1, "v"));
  // With the obstacle gone the next save can create the directory, so the same store recovers
  // without being attached again.
  std::filesystem::remove(PathOf("blocked"));
  EXPECT_EQ(EFI_SUCCESS, Store.SetVariable(u"Kept", &kGuid, NV | BS, 1, "v"));
  EXPECT_EQ("", Store.LastSaveError());
  // Exactly one entry: the good save neither removes the earlier failure nor adds to the list.
  ASSERT_EQ(1u, Store.SaveFailures().size());
  EXPECT_NE(std::string::npos, Store.SaveFailures()[0].find("blocked")) << Store.SaveFailures()[0];
}

// ---------------------------------------------------------------------------
// Malformed files. The base file holds "A", "B" and "C", each with two data
// bytes: records of 0x22 bytes at 0x10, 0x32 and 0x54, the checksum at 0x76.
constexpr std::size_t Record(int Number) { return 0x10 + (Number - 1) * 0x22; }
// Offsets within a record; the GUID fills bytes 4 to 19. A one-letter name takes 4 bytes with its
// terminator, so data starts at kName + 4 = 32 and two data bytes make the record 34 bytes, or
// 0x22.
constexpr std::size_t kAttributes = 0, kNameLength = 20, kDataLength = 24, kName = 28;

BYTES BaseFile() {
  return emu::nvram::Encode({{u"A", kGuid, NV | BS, {1, 2}},
                             {u"B", kGuid, NV | BS, {3, 4}},
                             {u"C", kGuid, NV | BS | RT, {5, 6}}});
}

// One way to spoil the base file and the message it must cause. Fault is the text after the path
// and a colon; 0xCHECKSUM and 0xCOMPUTED in it are filled in by the loop, since those values
// depend on the contents.
struct MalformedCase {
  const char *Name;
  std::function<void(BYTES &)> Break;  // from the base file
  bool Reseal;                          // fix the checksum afterwards
  std::string Fault;
};

TEST_F(NvramFileTest, MalformedFilesAreRefusedAndLeftAlone) {
  // Resealed cases carry a valid checksum, so their own fault must be what is reported. The cut
  // files are not resealed and still expect a structural message, so structure is judged before
  // the checksum. In "data cut short" the file is 121 bytes; less 4 for the checksum, contents end
  // at 117, and data starting at 116 has one byte instead of two.
  const MalformedCase Cases[] = {
      {"bad magic", [](BYTES &F) { F[0] = 'X'; }, true,
       "bad magic: not an NVRAM file (expected \"EMUNVRAM\")"},
      {"empty file", [](BYTES &F) { F.clear(); }, false,
       "file of 0 bytes is shorter than header and checksum (20 bytes)"},
      {"header cut short", [](BYTES &F) { F.resize(10); }, false,
       "file of 10 bytes is shorter than header and checksum (20 bytes)"},
      {"other version", [](BYTES &F) { F[8] = 2; }, true,
       "version 2 is not supported (this build reads version 1)"},
      {"reserved field set", [](BYTES &F) { F[11] = 1; }, true, "reserved header field is 0x100, not 0"},
      {"record header cut short", [](BYTES &F) { F.resize(Record(3) + 10); }, false,
       "record 3 at offset 0x54: record header runs past the end of the file"},
      {"data cut short", [](BYTES &F) { F.resize(Record(3) + kName + 4 + 1 + 4); }, false,
       "record 3 at offset 0x54: data length 2 runs past the end of the file"},
      {"huge data length", [](BYTES &F) { PutLe32(F, Record(3) + kDataLength, 4000000); }, true,
       "record 3 at offset 0x54: data length 4000000 runs past the end of the file"},
      {"odd name length", [](BYTES &F) { PutLe32(F, Record(2) + kNameLength, 5); }, true,
       "record 2 at offset 0x32: name length 5 is not an even number of at least 4"},
      {"name of a terminator only", [](BYTES &F) { PutLe32(F, Record(2) + kNameLength, 2); }, true,
       "record 2 at offset 0x32: name length 2 is not an even number of at least 4"},
      {"huge name length", [](BYTES &F) { PutLe32(F, Record(1) + kNameLength, 0xFFFFFFF0u); }, true,
       "record 1 at offset 0x10: name length 4294967280 runs past the end of the file"},
      {"name without terminator", [](BYTES &F) { F[Record(1) + kName + 2] = 'x'; }, true,
       "record 1 at offset 0x10: name has no terminator"},
      {"NUL inside the name",
       [](BYTES &F) {  // "C", a NUL, then the zeroed data bytes as its terminator
         // Six name bytes now cover 'C', a NUL and the two former data bytes. With the data length
         // at 0 the record is still 28 + 6 = 34 bytes, so the lengths stay consistent and the
         // inner NUL is the one fault.
         PutLe32(F, Record(3) + kNameLength, 6);
         PutLe32(F, Record(3) + kDataLength, 0);
         // These two bytes were the data 5 and 6; as zeros they end the longer name properly, so
         // it is not refused for a missing terminator.
         F[Record(3) + kName + 4] = 0;
         F[Record(3) + kName + 5] = 0;
       },
       true, "record 3 at offset 0x54: name holds a NUL before its end"},
      {"duplicate variable", [](BYTES &F) { F[Record(2) + kName] = 'A'; }, true,
       "record 2 at offset 0x32: duplicate of record 1 (same name and GUID)"},
      {"volatile record", [](BYTES &F) { PutLe32(F, Record(1) + kAttributes, BS); }, true,
       "record 1 at offset 0x10: attributes 0x2 are not those of a non-volatile variable"},
      {"no access attribute", [](BYTES &F) { PutLe32(F, Record(2) + kAttributes, NV); }, true,
       "record 2 at offset 0x32: attributes 0x1 are not those of a non-volatile variable"},
      {"unknown attribute", [](BYTES &F) { PutLe32(F, Record(2) + kAttributes, NV | BS | 0x40); }, true,
       "record 2 at offset 0x32: attributes 0x43 are not those of a non-volatile variable"},
      {"fewer records than the file holds", [](BYTES &F) { F[12] = 2; }, true,
       "34 bytes at offset 0x54 after the last of 2 records"},
      {"more records than the file holds", [](BYTES &F) { F[12] = 4; }, true,
       "record 4 at offset 0x76: record header runs past the end of the file"},
      {"changed data byte", [](BYTES &F) { F[Record(2) + kName + 4] ^= 0x01; }, false,
       "checksum 0xCHECKSUM at offset 0x76 does not match the contents (0xCOMPUTED)"},
  };
  for (const MalformedCase &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string Path = PathOf("nvram.bin");
    BYTES File = BaseFile();
    // Kept to prove at the end of the loop that Break really changed something.
    const BYTES Good = File;
    Case.Break(File);
    if (Case.Reseal) {
      Reseal(File);
    }
    // Every case reuses the same path; WriteFile truncates, so nothing of a longer earlier file
    // remains.
    WriteFile(Path, File);

    std::string Fault = Case.Fault;
    // The search is case-sensitive, so the word "checksum" in other messages does not match.
    if (Fault.find("0xCHECKSUM") != std::string::npos) {
      // Eight hex digits and the terminator fit. The 0x stays in the message text, and %X adds no
      // leading zeros, so the message must not have them either.
      char Stored[16], Computed[16];
      std::snprintf(Stored, sizeof(Stored), "%X", Le32(File, File.size() - 4));
      std::snprintf(Computed, sizeof(Computed), "%X", emu::Crc32(File.data(), File.size() - 4));
      Fault.replace(Fault.find("CHECKSUM"), 8, Stored);
      Fault.replace(Fault.find("COMPUTED"), 8, Computed);
    }

    VariableStore Store;
    // Something for a refused load to damage: had AttachFile cleared the store before checking the
    // file, this variable would be gone.
    ASSERT_EQ(EFI_SUCCESS, Store.Preset(u"Before", kGuid, NV | BS, BYTES{7}));
    std::string Error;
    EXPECT_FALSE(Store.AttachFile(Path, &Error));
    EXPECT_EQ(Path + ": " + Fault, Error);
    // The store is unchanged and not tied to the file: writing to it must
    // not touch the refused file.
    EXPECT_EQ(1u, Store.Variables().size());
    // An empty path means that no file is attached.
    EXPECT_EQ("", Store.FilePath());
    // The write succeeds in memory; the comparison below shows that it did not go to the refused
    // file.
    EXPECT_EQ(EFI_SUCCESS, Store.SetVariable(u"After", &kGuid, NV | BS, 1, "a"));
    EXPECT_EQ(File, ReadFile(Path));
    // Guards the table itself: a Break without effect would leave a good file and test nothing.
    EXPECT_NE(Good, File);
  }
}

TEST_F(NvramFileTest, UnreadablePathIsRefused) {
  const std::string Path = PathOf("is-a-directory");
  fs::create_directories(Path);
  std::vector<Variable> Variables;
  std::string Error;
  // Calls Load directly, without a store. A path that exists but is a directory must be an error,
  // unlike a missing file, which AttachFile accepts.
  EXPECT_FALSE(emu::nvram::Load(Path, &Variables, &Error));
  EXPECT_EQ(Path + ": is a directory", Error);
}

}  // namespace
