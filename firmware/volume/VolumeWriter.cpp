// Lays FFS files out in a firmware volume.
#include <cstring>

#include "firmware/volume/Volume.h"
#include "firmware/volume/VolumeBytes.h"

namespace fv {

// Builds sections from raw content and packs files of them into one contiguous volume image.
// BuildVolume reserves room for the volume header, has AppendFile add each file, pads to whole
// blocks and fills in the header last, because its length and block count depend on the final
// size. AppendFile gets the section bytes from FileBody before it writes the file header, which
// needs their total size. A size that doesn't fit stops the build, and the empty result tells the
// caller so.
Section Pe32Section(const std::vector<std::uint8_t> &Image) {
  return Section{EFI_SECTION_PE32, Image};
}

Section UserInterfaceSection(const std::u16string &Name) {
  Section Ui{EFI_SECTION_USER_INTERFACE, {}};
  for (char16_t Unit : Name) {
    // Low byte first, as UCS-2 is stored in the section.
    Ui.Data.push_back((std::uint8_t)(Unit & 0xFF));
    Ui.Data.push_back((std::uint8_t)(Unit >> 8));
  }
  Ui.Data.insert(Ui.Data.end(), {0, 0});
  return Ui;
}

Section DxeDepexSection(const std::vector<EFI_GUID> &Protocols) {
  Section Depex{EFI_SECTION_DXE_DEPEX, {}};
  if (Protocols.empty()) {
    Depex.Data = {EFI_DEP_TRUE, EFI_DEP_END};
    return Depex;
  }
  // An AND follows each push but the first, joining it to the result so far: A, B, C become PUSH
  // A, PUSH B, AND, PUSH C, AND, END. A single protocol needs no AND.
  for (std::size_t Index = 0; Index < Protocols.size(); Index++) {
    Depex.Data.push_back(EFI_DEP_PUSH);
    AppendBytes(&Depex.Data, &Protocols[Index], sizeof(EFI_GUID));
    if (Index > 0) {
      Depex.Data.push_back(EFI_DEP_AND);
    }
  }
  Depex.Data.push_back(EFI_DEP_END);
  return Depex;
}

namespace {

// The file's body: its sections, each 4-byte aligned from the file's start.
bool FileBody(const File &Source, std::vector<std::uint8_t> *Body, std::string *Error) {
  for (const Section &Part : Source.Sections) {
    // The 24-byte file header keeps the body's alignment.
    PadTo(Body, 0, EFI_SECTION_ALIGNMENT, 0x00);
    // The size counts the section header but not the padding before the next section: 5 data bytes
    // give 9, and the next section starts 12 bytes after this one.
    const std::size_t Size = sizeof(EFI_COMMON_SECTION_HEADER) + Part.Data.size();
    if (Size > MaxSize24) {
      *Error = "a section of " + std::to_string(Part.Data.size()) + " bytes is too large for an FFS2 volume";
      return false;
    }
    EFI_COMMON_SECTION_HEADER Header{};
    PutSize24(Header.Size, (std::uint32_t)Size);
    Header.Type = Part.Type;
    AppendBytes(Body, &Header, sizeof(Header));
    Body->insert(Body->end(), Part.Data.begin(), Part.Data.end());
  }
  return true;
}

bool AppendFile(const File &Source, std::vector<std::uint8_t> *Volume, std::string *Error) {
  std::vector<std::uint8_t> Body;
  if (!FileBody(Source, &Body, Error)) {
    return false;
  }
  const std::size_t Size = sizeof(EFI_FFS_FILE_HEADER) + Body.size();
  if (Size > MaxSize24) {
    *Error = "a file of " + std::to_string(Size) + " bytes is too large for an FFS2 volume";
    return false;
  }
  EFI_FFS_FILE_HEADER Header{};
  Header.Name = Source.Name;
  Header.Type = Source.Type;
  PutSize24(Header.Size, (std::uint32_t)Size);
  // Must come before FileChecksum and State are set, since the sum is taken with both as zero. A
  // sum of 0x3A stores 0xC6, which brings the total to 0x100, zero in 8 bits.
  Header.HeaderChecksum = (std::uint8_t)(0x100 - Sum8(&Header, sizeof(Header)));
  Header.FileChecksum = FFS_FIXED_CHECKSUM;
  Header.State = (std::uint8_t)~(EFI_FILE_HEADER_CONSTRUCTION | EFI_FILE_HEADER_VALID | EFI_FILE_DATA_VALID);
  // The gap before a file is filled with 0xFF like free space and belongs to neither file's size.
  PadTo(Volume, 0, EFI_FFS_FILE_ALIGNMENT, 0xFF);
  AppendBytes(Volume, &Header, sizeof(Header));
  Volume->insert(Volume->end(), Body.begin(), Body.end());
  return true;
}

}  // namespace

std::vector<std::uint8_t> BuildVolume(const std::vector<File> &Files, std::uint32_t BlockSize,
                                      std::string *Error) {
  // The header with a block map of one run and its end entry.
  const std::size_t HeaderLength = sizeof(EFI_FIRMWARE_VOLUME_HEADER) + sizeof(EFI_FV_BLOCK_MAP_ENTRY);
  std::vector<std::uint8_t> Volume(HeaderLength, 0x00);
  for (const File &Source : Files) {
    if (!AppendFile(Source, &Volume, Error)) {
      return {};
    }
  }
  PadTo(&Volume, 0, BlockSize, 0xFF);
  if (Volume.size() == HeaderLength) {
    Volume.resize(BlockSize, 0xFF);
  }

  EFI_FIRMWARE_VOLUME_HEADER Header{};
  Header.FileSystemGuid = gEfiFirmwareFileSystem2Guid;
  Header.FvLength = Volume.size();
  Header.Signature = EFI_FVH_SIGNATURE;
  Header.Attributes = EFI_FVB2_READ_ENABLED_CAP | EFI_FVB2_READ_STATUS | EFI_FVB2_STICKY_WRITE |
                      EFI_FVB2_MEMORY_MAPPED | EFI_FVB2_ERASE_POLARITY | EFI_FVB2_ALIGNMENT_8;
  Header.HeaderLength = (UINT16)HeaderLength;
  Header.Revision = EFI_FVH_REVISION;
  // The division is exact after the padding: 0x2340 bytes grow to 0x3000, giving 3 blocks of
  // 0x1000.
  Header.BlockMap[0] = {(UINT32)(Volume.size() / BlockSize), BlockSize};
  std::memcpy(Volume.data(), &Header, sizeof(Header));  // the end entry stays zero
  // Summed while the Checksum field in Volume is still zero, then patched in: a sum of 0x1234
  // stores 0xEDCC, and the header's words add up to zero.
  Header.Checksum = (UINT16)(0x10000 - Sum16(Volume.data(), HeaderLength));
  std::memcpy(Volume.data() + OFFSET_OF(EFI_FIRMWARE_VOLUME_HEADER, Checksum), &Header.Checksum, 2);
  return Volume;
}

}  // namespace fv
