// PI SMBIOS protocol and the structure header of SMBIOS records.
#pragma once

#include "UefiBaseType.h"

inline constexpr EFI_GUID gEfiSmbiosProtocolGuid = {
    0x03583FF6, 0xCB36, 0x4940, {0x94, 0x7E, 0xB9, 0xB3, 0x9F, 0x4A, 0xFA, 0xF7}};

typedef UINT16 EFI_SMBIOS_HANDLE;
typedef UINT8 EFI_SMBIOS_TYPE;

#define SMBIOS_HANDLE_PI_RESERVED ((EFI_SMBIOS_HANDLE)0xFFFE)

#pragma pack(push, 1)
struct EFI_SMBIOS_TABLE_HEADER {
  EFI_SMBIOS_TYPE Type;
  UINT8 Length;  // of the formatted area, this header included
  EFI_SMBIOS_HANDLE Handle;
};
static_assert(sizeof(EFI_SMBIOS_TABLE_HEADER) == 4);
#pragma pack(pop)

struct EFI_SMBIOS_PROTOCOL;

typedef EFI_STATUS(EFIAPI *EFI_SMBIOS_ADD)(const EFI_SMBIOS_PROTOCOL *This, EFI_HANDLE ProducerHandle,
                                           EFI_SMBIOS_HANDLE *SmbiosHandle,
                                           EFI_SMBIOS_TABLE_HEADER *Record);
typedef EFI_STATUS(EFIAPI *EFI_SMBIOS_UPDATE_STRING)(const EFI_SMBIOS_PROTOCOL *This,
                                                     EFI_SMBIOS_HANDLE *SmbiosHandle,
                                                     UINTN *StringNumber, CHAR8 *String);
typedef EFI_STATUS(EFIAPI *EFI_SMBIOS_REMOVE)(const EFI_SMBIOS_PROTOCOL *This,
                                              EFI_SMBIOS_HANDLE SmbiosHandle);
// Type none (null) walks every record; the walk starts and ends with the
// handle SMBIOS_HANDLE_PI_RESERVED.
typedef EFI_STATUS(EFIAPI *EFI_SMBIOS_GET_NEXT)(const EFI_SMBIOS_PROTOCOL *This,
                                                EFI_SMBIOS_HANDLE *SmbiosHandle,
                                                EFI_SMBIOS_TYPE *Type,
                                                EFI_SMBIOS_TABLE_HEADER **Record,
                                                EFI_HANDLE *ProducerHandle);

struct EFI_SMBIOS_PROTOCOL {
  EFI_SMBIOS_ADD Add;
  EFI_SMBIOS_UPDATE_STRING UpdateString;
  EFI_SMBIOS_REMOVE Remove;
  EFI_SMBIOS_GET_NEXT GetNext;
  UINT8 MajorVersion;
  UINT8 MinorVersion;
};
static_assert(OFFSET_OF(EFI_SMBIOS_PROTOCOL, GetNext) == 24);

// The entry points that the firmware publishes in the EFI configuration
// table: where the structure table lies and how long it is.
inline constexpr EFI_GUID gSmbiosTableGuid = {
    0xEB9D2D31, 0x2D88, 0x11D3, {0x9A, 0x16, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
inline constexpr EFI_GUID gSmbios3TableGuid = {
    0xF2FD1544, 0x9794, 0x4A2C, {0x99, 0x2E, 0xE5, 0xBB, 0xCF, 0x20, 0xE3, 0x94}};

#pragma pack(push, 1)
// The 32-bit entry point ("_SM_", with its "_DMI_" part).
struct SMBIOS_ENTRY_POINT_32 {
  CHAR8 AnchorString[4];
  UINT8 EntryPointChecksum;
  UINT8 EntryPointLength;
  UINT8 MajorVersion;
  UINT8 MinorVersion;
  UINT16 MaxStructureSize;
  UINT8 EntryPointRevision;
  UINT8 FormattedArea[5];
  CHAR8 IntermediateAnchorString[5];
  UINT8 IntermediateChecksum;
  UINT16 TableLength;
  UINT32 TableAddress;
  UINT16 NumberOfStructures;
  UINT8 BcdRevision;
};
static_assert(sizeof(SMBIOS_ENTRY_POINT_32) == 0x1F);
static_assert(OFFSET_OF(SMBIOS_ENTRY_POINT_32, IntermediateAnchorString) == 0x10);
static_assert(OFFSET_OF(SMBIOS_ENTRY_POINT_32, TableLength) == 0x16);
static_assert(OFFSET_OF(SMBIOS_ENTRY_POINT_32, TableAddress) == 0x18);

// The 64-bit entry point ("_SM3_").
struct SMBIOS_ENTRY_POINT_64 {
  CHAR8 AnchorString[5];
  UINT8 EntryPointChecksum;
  UINT8 EntryPointLength;
  UINT8 MajorVersion;
  UINT8 MinorVersion;
  UINT8 DocRev;
  UINT8 EntryPointRevision;
  UINT8 Reserved;
  UINT32 TableMaximumSize;
  UINT64 TableAddress;
};
static_assert(sizeof(SMBIOS_ENTRY_POINT_64) == 0x18);
static_assert(OFFSET_OF(SMBIOS_ENTRY_POINT_64, TableMaximumSize) == 0x0C);
static_assert(OFFSET_OF(SMBIOS_ENTRY_POINT_64, TableAddress) == 0x10);
#pragma pack(pop)
