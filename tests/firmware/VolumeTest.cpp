// The firmware volume writer and its reader: what the firmware's FFS2
// driver checks (checksums, alignment, sizes, states), read back from the
// bytes the writer laid out, and the faults the reader must refuse.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "firmware/volume/Volume.h"
#include "firmware/volume/VolumeBytes.h"

namespace {

// Builds a small two-file volume in memory, then checks it in two ways: through the reader, and
// byte by byte at fixed offsets. SampleFiles gives both the input and the expected result, so a
// change to its sections moves the offsets and sizes the layout tests rely on. The damage tests
// each change a fresh copy of the same volume and expect the reader to name the matching fault.
constexpr EFI_GUID DriverGuid = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
constexpr EFI_GUID AppGuid = {0xAAAAAAAA, 0xBBBB, 0xCCCC, {0xDD, 0xDD, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}};
constexpr EFI_GUID ProtocolA = {0x01020304, 0x0506, 0x0708, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr EFI_GUID ProtocolB = {0x0A0B0C0D, 0x0E0F, 0x1011, {9, 10, 11, 12, 13, 14, 15, 16}};

// A driver of 5 image bytes (so the next file needs padding) and an
// application of 3.
std::vector<fv::File> SampleFiles() {
  fv::File Driver{DriverGuid, EFI_FV_FILETYPE_DRIVER,
                  {fv::DxeDepexSection({ProtocolA, ProtocolB}), fv::Pe32Section({'M', 'Z', 1, 2, 3}),
                   fv::UserInterfaceSection(u"Setup")}};
  fv::File App{AppGuid, EFI_FV_FILETYPE_APPLICATION, {fv::Pe32Section({'M', 'Z', 9}), fv::UserInterfaceSection(u"D")}};
  return {Driver, App};
}

std::vector<std::uint8_t> SampleVolume() {
  std::string Error;
  std::vector<std::uint8_t> Volume = fv::BuildVolume(SampleFiles(), 0x1000, &Error);
  EXPECT_FALSE(Volume.empty()) << Error;
  return Volume;
}

bool SameGuid(const EFI_GUID &A, const EFI_GUID &B) {
  // An EFI_GUID is 16 bytes without padding, so comparing the raw bytes is exact.
  return std::memcmp(&A, &B, sizeof(EFI_GUID)) == 0;
}

TEST(FirmwareVolume, FilesReadBackWithTheirSectionsInOrder) {
  const std::vector<std::uint8_t> Volume = SampleVolume();
  std::vector<fv::File> Files;
  std::string Error;
  ASSERT_TRUE(fv::ReadVolume(Volume, &Files, &Error)) << Error;
  const std::vector<fv::File> Expected = SampleFiles();
  // The counts must agree before the loop uses one index for both lists.
  ASSERT_EQ(Expected.size(), Files.size());
  for (std::size_t Index = 0; Index < Files.size(); Index++) {
    SCOPED_TRACE(Index);
    EXPECT_TRUE(SameGuid(Expected[Index].Name, Files[Index].Name));
    EXPECT_EQ(Expected[Index].Type, Files[Index].Type);
    ASSERT_EQ(Expected[Index].Sections.size(), Files[Index].Sections.size());
    for (std::size_t Part = 0; Part < Files[Index].Sections.size(); Part++) {
      EXPECT_EQ(Expected[Index].Sections[Part].Type, Files[Index].Sections[Part].Type);
      EXPECT_EQ(Expected[Index].Sections[Part].Data, Files[Index].Sections[Part].Data);
    }
  }
}

TEST(FirmwareVolume, HeaderIsAnFfs2VolumeOfWholeBlocksThatSumsToZero) {
  const std::vector<std::uint8_t> Volume = SampleVolume();
  EFI_FIRMWARE_VOLUME_HEADER Header;
  // Copied out because a byte vector promises no alignment or type for a header read in place.
  std::memcpy(&Header, Volume.data(), sizeof(Header));
  EXPECT_EQ(0x1000u, Volume.size());
  EXPECT_EQ(Volume.size(), Header.FvLength);
  EXPECT_EQ((UINT32)EFI_FVH_SIGNATURE, Header.Signature);
  EXPECT_TRUE(SameGuid(gEfiFirmwareFileSystem2Guid, Header.FileSystemGuid));
  // The fixed fields take 56 bytes and the two block map entries 8 each: 56 + 8 + 8 = 72, which is
  // also where the first file starts.
  EXPECT_EQ(72u, Header.HeaderLength);  // header, one block run, the end entry
  EXPECT_EQ(1u, Header.BlockMap[0].NumBlocks);
  EXPECT_EQ(0x1000u, Header.BlockMap[0].Length);
  // The stored checksum is part of the sum and is chosen to bring the 16-bit total to zero.
  EXPECT_EQ(0u, fv::Sum16(Volume.data(), Header.HeaderLength));
  // With this bit set, erased bytes read as 0xFF, which is why the gaps hold 0xFF and the file
  // state bits count as set when they are 0.
  EXPECT_NE(0u, Header.Attributes & EFI_FVB2_ERASE_POLARITY);
  EXPECT_EQ(2u, Header.Revision);
}

// The first file sits right after the header; the second starts on the
// next 8-byte boundary after the first file's 53 bytes (24 + depex 4+36 +
// PE32 4+5 -> padded to 4 -> UI 4+12), with 0xFF between them.
TEST(FirmwareVolume, FilesAreEightByteAlignedWithValidStatesAndChecksums) {
  const std::vector<std::uint8_t> Volume = SampleVolume();
  EFI_FFS_FILE_HEADER First;
  std::memcpy(&First, Volume.data() + 72, sizeof(First));
  // The size field is three bytes wide, so it needs a helper to read it.
  const std::uint32_t FirstSize = fv::GetSize24(First.Size);
  // 92 bytes in all: the file header, the depex section, the PE32 section's 9 bytes padded to 12,
  // and the name section.
  EXPECT_EQ(24u + 40u + 12u + 16u, FirstSize);
  // 72 + 92 = 164, rounded up to 168, so four filler bytes lie between the files.
  const std::size_t Second = (72 + FirstSize + 7) / 8 * 8;
  for (std::size_t At = 72 + FirstSize; At < Second; At++) {
    EXPECT_EQ(0xFF, Volume[At]) << At;
  }
  EFI_FFS_FILE_HEADER Next;
  std::memcpy(&Next, Volume.data() + Second, sizeof(Next));
  EXPECT_TRUE(SameGuid(AppGuid, Next.Name));
  for (const EFI_FFS_FILE_HEADER &Header : {First, Next}) {
    // The three state bits for header construction, header valid and data valid are inverted by
    // the erase polarity: 0xFF with 0x07 cleared is 0xF8.
    EXPECT_EQ(0xF8, Header.State);
    EXPECT_EQ(FFS_FIXED_CHECKSUM, Header.FileChecksum);
    EFI_FFS_FILE_HEADER Summed = Header;
    // The header checksum is defined with State and FileChecksum taken as zero, so both are
    // cleared in a copy before summing.
    Summed.State = 0;
    Summed.FileChecksum = 0;
    EXPECT_EQ(0u, fv::Sum8(&Summed, sizeof(Summed)));
  }
}

TEST(FirmwareVolume, DependencyExpressionsAndNames) {
  fv::Section Depex = fv::DxeDepexSection({ProtocolA, ProtocolB});
  std::vector<std::uint8_t> Expected = {EFI_DEP_PUSH};
  fv::AppendBytes(&Expected, &ProtocolA, 16);
  Expected.push_back(EFI_DEP_PUSH);
  fv::AppendBytes(&Expected, &ProtocolB, 16);
  // The expression is postfix: two pushes, then one AND to join them, then the end. That makes 17
  // + 17 + 1 + 1 = 36 bytes.
  Expected.insert(Expected.end(), {EFI_DEP_AND, EFI_DEP_END});
  EXPECT_EQ(EFI_SECTION_DXE_DEPEX, Depex.Type);
  EXPECT_EQ(Expected, Depex.Data);
  // Without protocols the expression is simply true; an empty one would have no end opcode.
  EXPECT_EQ((std::vector<std::uint8_t>{EFI_DEP_TRUE, EFI_DEP_END}), fv::DxeDepexSection({}).Data);
  EXPECT_EQ((std::vector<std::uint8_t>{'A', 0, 'b', 0, 0, 0}), fv::UserInterfaceSection(u"Ab").Data);
}

TEST(FirmwareVolume, ReaderRefusesDamagedVolumes) {
  struct DAMAGE_CASE {
    const char *Name;
    std::function<void(std::vector<std::uint8_t> &)> Damage;
    const char *Reason;
  };
  // Bytes 40 and 44 lie in the volume header, and those from 72 on in the first file. The changed
  // signature also upsets the header sum, and the size byte (72 + 22, making the size 0x7F005C)
  // the file header's, so the reader must test signature and size before those checksums to give
  // these reasons. State 0xFC leaves the data-valid bit 0x04 unset. At 72 + 24 the first section's
  // size goes from 40 to 240, more than the 92-byte file.
  const DAMAGE_CASE Cases[] = {
      {"signature", [](auto &V) { V[40] = 'X'; }, "signature"},
      {"header checksum", [](auto &V) { V[44] ^= 0x01; }, "header checksum"},
      {"length", [](auto &V) { V.resize(V.size() - 8); }, "lengths"},
      {"file header", [](auto &V) { V[72 + 18] ^= 0x01; }, "file header checksum"},
      {"file size", [](auto &V) { V[72 + 22] = 0x7F; }, "past the volume"},
      {"state", [](auto &V) { V[72 + 23] = 0xFC; }, "data-valid"},
      {"section size", [](auto &V) { V[72 + 24] = 0xF0; }, "section's size"},
  };
  for (const DAMAGE_CASE &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::vector<std::uint8_t> Volume = SampleVolume();
    Case.Damage(Volume);
    std::vector<fv::File> Files;
    std::string Error;
    EXPECT_FALSE(fv::ReadVolume(Volume, &Files, &Error));
    // Checking the reason makes sure the volume was refused for this damage and not for a side
    // effect of it.
    EXPECT_NE(std::string::npos, Error.find(Case.Reason)) << Error;
  }
}

TEST(FirmwareVolume, AnOversizedSectionIsRefusedByName) {
  // 0x1000000 bytes is already one more than a 24-bit size can hold (0xFFFFFF), before the section
  // header is added.
  fv::File Huge{DriverGuid, EFI_FV_FILETYPE_DRIVER, {fv::Pe32Section(std::vector<std::uint8_t>(0x1000000, 0))}};
  std::string Error;
  EXPECT_TRUE(fv::BuildVolume({Huge}, 0x1000, &Error).empty());
  EXPECT_NE(std::string::npos, Error.find("too large")) << Error;
}

}  // namespace
