// Firmware volumes as the build makes them: FFS files of sections laid out
// in an FFS2 volume of erase polarity 1, and the reader that checks one
// back (header and file checksums, alignment, sizes, section bounds).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/FirmwareVolume.h"

namespace fv {

struct Section {
  UINT8 Type = 0;
  std::vector<std::uint8_t> Data;  // without the section header
};

struct File {
  EFI_GUID Name{};
  UINT8 Type = 0;
  std::vector<Section> Sections;
};

// A PE32 section holding Image.
Section Pe32Section(const std::vector<std::uint8_t> &Image);
// A user-interface section: Name in UCS-2 with its terminator.
Section UserInterfaceSection(const std::u16string &Name);
// A DXE dependency expression that holds when every protocol of Protocols
// is installed (PUSH, AND, ..., END); TRUE when the list is empty.
Section DxeDepexSection(const std::vector<EFI_GUID> &Protocols);

// The volume holding Files in order, its length a whole number of
// BlockSize blocks, free space 0xFF. Fails (empty result, Error set) when a
// file or section is too large for its 24-bit size field.
std::vector<std::uint8_t> BuildVolume(const std::vector<File> &Files, std::uint32_t BlockSize,
                                      std::string *Error);

// Reads Bytes back as a volume. Every fault found (bad signature, header
// or file checksum, a length past the volume, a misaligned file, a section
// past its file) fails with the offset and the reason in Error.
bool ReadVolume(const std::vector<std::uint8_t> &Bytes, std::vector<File> *Files, std::string *Error);

}  // namespace fv
