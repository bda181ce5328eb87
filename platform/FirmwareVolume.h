// The firmware volume records of the PI specification: the volume header
// and its block map, the FFS file header, the common section header, and
// the dependency expression opcodes. Every multi-byte field is
// little-endian; the records are byte-packed.
#pragma once

#include "platform/UefiBaseType.h"

// The FFS2 file system, which a volume of ordinary-sized files declares.
inline constexpr EFI_GUID gEfiFirmwareFileSystem2Guid = {
    0x8C8CE578, 0x8A3D, 0x4F1C, {0x99, 0x35, 0x89, 0x61, 0x85, 0xC3, 0x2D, 0xD3}};

#define EFI_FVH_SIGNATURE 0x4856465F  // "_FVH"
#define EFI_FVH_REVISION 0x02

// Volume attributes (EFI_FVB_ATTRIBUTES_2).
#define EFI_FVB2_READ_ENABLED_CAP 0x00000002
#define EFI_FVB2_READ_STATUS 0x00000004
#define EFI_FVB2_STICKY_WRITE 0x00000200
#define EFI_FVB2_MEMORY_MAPPED 0x00000400
#define EFI_FVB2_ERASE_POLARITY 0x00000800
#define EFI_FVB2_ALIGNMENT_8 0x00030000

#pragma pack(push, 1)
struct EFI_FV_BLOCK_MAP_ENTRY {
  UINT32 NumBlocks;
  UINT32 Length;
};
static_assert(sizeof(EFI_FV_BLOCK_MAP_ENTRY) == 8);

struct EFI_FIRMWARE_VOLUME_HEADER {
  UINT8 ZeroVector[16];
  EFI_GUID FileSystemGuid;
  UINT64 FvLength;
  UINT32 Signature;
  UINT32 Attributes;
  UINT16 HeaderLength;
  UINT16 Checksum;
  UINT16 ExtHeaderOffset;
  UINT8 Reserved;
  UINT8 Revision;
  EFI_FV_BLOCK_MAP_ENTRY BlockMap[1];  // ended by an entry {0, 0}
};
static_assert(OFFSET_OF(EFI_FIRMWARE_VOLUME_HEADER, FileSystemGuid) == 16);
static_assert(OFFSET_OF(EFI_FIRMWARE_VOLUME_HEADER, FvLength) == 32);
static_assert(OFFSET_OF(EFI_FIRMWARE_VOLUME_HEADER, Signature) == 40);
static_assert(OFFSET_OF(EFI_FIRMWARE_VOLUME_HEADER, HeaderLength) == 48);
static_assert(OFFSET_OF(EFI_FIRMWARE_VOLUME_HEADER, Checksum) == 50);
static_assert(OFFSET_OF(EFI_FIRMWARE_VOLUME_HEADER, Revision) == 55);
static_assert(OFFSET_OF(EFI_FIRMWARE_VOLUME_HEADER, BlockMap) == 56);
static_assert(sizeof(EFI_FIRMWARE_VOLUME_HEADER) == 64);

// File types and attributes.
#define EFI_FV_FILETYPE_DRIVER 0x07
#define EFI_FV_FILETYPE_APPLICATION 0x09
#define EFI_FV_FILETYPE_FFS_PAD 0xF0
#define FFS_ATTRIB_CHECKSUM 0x40
#define FFS_FIXED_CHECKSUM 0xAA

// File states; a volume of erase polarity 1 stores them inverted.
#define EFI_FILE_HEADER_CONSTRUCTION 0x01
#define EFI_FILE_HEADER_VALID 0x02
#define EFI_FILE_DATA_VALID 0x04

struct EFI_FFS_FILE_HEADER {
  EFI_GUID Name;
  UINT8 HeaderChecksum;  // the 24 header bytes sum to 0, State and FileChecksum counted as 0
  UINT8 FileChecksum;    // FFS_FIXED_CHECKSUM without FFS_ATTRIB_CHECKSUM
  UINT8 Type;
  UINT8 Attributes;
  UINT8 Size[3];  // the whole file, header included
  UINT8 State;
};
static_assert(OFFSET_OF(EFI_FFS_FILE_HEADER, HeaderChecksum) == 16);
static_assert(OFFSET_OF(EFI_FFS_FILE_HEADER, Type) == 18);
static_assert(OFFSET_OF(EFI_FFS_FILE_HEADER, Size) == 20);
static_assert(sizeof(EFI_FFS_FILE_HEADER) == 24);

// Section types.
#define EFI_SECTION_PE32 0x10
#define EFI_SECTION_DXE_DEPEX 0x13
#define EFI_SECTION_USER_INTERFACE 0x15

struct EFI_COMMON_SECTION_HEADER {
  UINT8 Size[3];  // the whole section, header included
  UINT8 Type;
};
static_assert(sizeof(EFI_COMMON_SECTION_HEADER) == 4);
#pragma pack(pop)

// Files start 8-byte aligned in the volume, sections 4-byte aligned in
// their file.
#define EFI_FFS_FILE_ALIGNMENT 8
#define EFI_SECTION_ALIGNMENT 4

// Dependency expression opcodes.
#define EFI_DEP_PUSH 0x02
#define EFI_DEP_AND 0x03
#define EFI_DEP_TRUE 0x06
#define EFI_DEP_END 0x08
