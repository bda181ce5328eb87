// Reads a firmware volume back and checks what the firmware's FFS2 driver
// relies on.
#include <cstring>
#include <sstream>

#include "firmware/volume/Volume.h"
#include "firmware/volume/VolumeBytes.h"

namespace fv {

namespace {

// Parses a volume held in memory into File values, stopping at the first fault. ReadVolume has
// ReadHeader check the volume header, then steps from file to file at aligned offsets until only
// free space or the end is left. ReadFile checks one file header and passes the body to
// ReadSections, which copies out the section data. Each check returns through Fail, so Error names
// the offset in the volume where reading stopped.
bool Fail(std::string *Error, std::size_t Offset, const std::string &Reason) {
  std::ostringstream Text;
  Text << "offset 0x" << std::hex << std::uppercase << Offset << ": " << Reason;
  *Error = Text.str();
  return false;
}

// The order of checks matters: the size check comes before the copy, and HeaderLength is bounded
// before the checksum reads that many bytes. HeaderLength may exceed the structure, since the
// block map can have more entries.
bool ReadHeader(const std::vector<std::uint8_t> &Bytes, EFI_FIRMWARE_VOLUME_HEADER *Header, std::string *Error) {
  if (Bytes.size() < sizeof(*Header)) {
    return Fail(Error, 0, "shorter than a volume header");
  }
  std::memcpy(Header, Bytes.data(), sizeof(*Header));
  if (Header->Signature != EFI_FVH_SIGNATURE) {
    return Fail(Error, OFFSET_OF(EFI_FIRMWARE_VOLUME_HEADER, Signature), "no _FVH signature");
  }
  if (std::memcmp(&Header->FileSystemGuid, &gEfiFirmwareFileSystem2Guid, sizeof(EFI_GUID)) != 0) {
    return Fail(Error, OFFSET_OF(EFI_FIRMWARE_VOLUME_HEADER, FileSystemGuid), "not an FFS2 volume");
  }
  if (Header->FvLength != Bytes.size() || Header->HeaderLength > Bytes.size() ||
      Header->HeaderLength < sizeof(*Header)) {
    return Fail(Error, OFFSET_OF(EFI_FIRMWARE_VOLUME_HEADER, FvLength), "lengths disagree with the volume's size");
  }
  // The stored checksum is part of the sum and was chosen to bring the 16-bit total to zero.
  if (Sum16(Bytes.data(), Header->HeaderLength) != 0) {
    return Fail(Error, OFFSET_OF(EFI_FIRMWARE_VOLUME_HEADER, Checksum), "header checksum does not add up");
  }
  // IsFree and the file state check both take an erased bit to be 1.
  if ((Header->Attributes & EFI_FVB2_ERASE_POLARITY) == 0) {
    return Fail(Error, OFFSET_OF(EFI_FIRMWARE_VOLUME_HEADER, Attributes), "erase polarity 0 is not written here");
  }
  return true;
}

// Offset is the body's position in the volume and serves only the error messages; At counts from
// the body's start.
bool ReadSections(const std::uint8_t *Body, std::size_t Length, std::size_t Offset, File *Out, std::string *Error) {
  std::size_t At = 0;
  while (At < Length) {
    if (Length - At < sizeof(EFI_COMMON_SECTION_HEADER)) {
      return Fail(Error, Offset + At, "a section header past its file");
    }
    EFI_COMMON_SECTION_HEADER Header;
    std::memcpy(&Header, Body + At, sizeof(Header));
    const std::uint32_t Size = GetSize24(Header.Size);
    // The lower bound also guarantees progress: a size of 0 would keep the loop on the same header
    // forever.
    if (Size < sizeof(Header) || Size > Length - At) {
      return Fail(Error, Offset + At, "a section's size past its file");
    }
    Out->Sections.push_back(Section{Header.Type, {Body + At + sizeof(Header), Body + At + Size}});
    At += Size;
    // Sizes leave out the padding between sections: one of 9 bytes at 0 puts the next at 12.
    // Rounding past Length after the last section just ends the loop.
    At = (At + EFI_SECTION_ALIGNMENT - 1) / EFI_SECTION_ALIGNMENT * EFI_SECTION_ALIGNMENT;
  }
  return true;
}

// Reads the file at Offset; false with Error on a fault.
bool ReadFile(const std::vector<std::uint8_t> &Bytes, std::size_t Offset, File *Out, std::uint32_t *Size,
              std::string *Error) {
  // The caller must have made sure that a whole file header fits at Offset.
  EFI_FFS_FILE_HEADER Header;
  std::memcpy(&Header, Bytes.data() + Offset, sizeof(Header));
  *Size = GetSize24(Header.Size);
  if (*Size < sizeof(Header) || *Size > Bytes.size() - Offset) {
    return Fail(Error, Offset, "a file's size past the volume");
  }
  // The header sum is defined with these two fields as zero, so they are cleared in a copy while
  // Header keeps the real values for the checks below.
  EFI_FFS_FILE_HEADER Summed = Header;
  Summed.State = 0;
  Summed.FileChecksum = 0;
  if (Sum8(&Summed, sizeof(Summed)) != 0) {
    return Fail(Error, Offset, "file header checksum does not add up");
  }
  if ((Header.Attributes & FFS_ATTRIB_CHECKSUM) == 0 && Header.FileChecksum != FFS_FIXED_CHECKSUM) {
    return Fail(Error, Offset, "file checksum is not the fixed value");
  }
  // State bits are stored inverted under erase polarity 1: the three flags 0x01, 0x02 and 0x04
  // give 0xF8.
  const std::uint8_t Valid = (std::uint8_t)~(EFI_FILE_HEADER_CONSTRUCTION | EFI_FILE_HEADER_VALID | EFI_FILE_DATA_VALID);
  if (Header.State != Valid) {
    return Fail(Error, Offset, "file state is not data-valid");
  }
  Out->Name = Header.Name;
  Out->Type = Header.Type;
  return ReadSections(Bytes.data() + Offset + sizeof(Header), *Size - sizeof(Header), Offset + sizeof(Header), Out,
                      Error);
}

bool IsFree(const std::vector<std::uint8_t> &Bytes, std::size_t From) {
  for (std::size_t Index = From; Index < Bytes.size(); Index++) {
    if (Bytes[Index] != 0xFF) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool ReadVolume(const std::vector<std::uint8_t> &Bytes, std::vector<File> *Files, std::string *Error) {
  EFI_FIRMWARE_VOLUME_HEADER Header;
  if (!ReadHeader(Bytes, &Header, Error)) {
    return false;
  }
  Files->clear();
  std::size_t Offset = Header.HeaderLength;
  while (true) {
    // Alignment counts from the volume's start: a 61-byte file at 72 ends at 133, so the next is
    // sought at 136.
    Offset = (Offset + EFI_FFS_FILE_ALIGNMENT - 1) / EFI_FFS_FILE_ALIGNMENT * EFI_FFS_FILE_ALIGNMENT;
    // Tested before the header's size, so that a free tail shorter than a file header ends the
    // volume normally.
    if (Offset >= Bytes.size() || IsFree(Bytes, Offset)) {
      return true;
    }
    if (Bytes.size() - Offset < sizeof(EFI_FFS_FILE_HEADER)) {
      return Fail(Error, Offset, "a file header past the volume");
    }
    File Read;
    std::uint32_t Size = 0;
    if (!ReadFile(Bytes, Offset, &Read, &Size, Error)) {
      return false;
    }
    Files->push_back(std::move(Read));
    Offset += Size;
  }
}

}  // namespace fv
