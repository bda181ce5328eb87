// PI SMM Communication protocol, its message header, and the table of
// memory regions that SMM accepts as communication buffers.
#pragma once

#include "UefiBaseType.h"

inline constexpr EFI_GUID gEfiSmmCommunicationProtocolGuid = {
    0xC68ED8E2, 0x9DC6, 0x4CBD, {0x9D, 0x94, 0xDB, 0x65, 0xAC, 0xC5, 0xC3, 0x32}};

inline constexpr EFI_GUID gEdkiiPiSmmCommunicationRegionTableGuid = {
    0x4E28CA50, 0xD582, 0x44AC, {0xA1, 0x1F, 0xE3, 0xD5, 0x65, 0x26, 0xDB, 0x34}};

struct EFI_SMM_COMMUNICATE_HEADER {
  EFI_GUID HeaderGuid;
  UINTN MessageLength;
  UINT8 Data[1];
};
static_assert(OFFSET_OF(EFI_SMM_COMMUNICATE_HEADER, MessageLength) == 16);
static_assert(OFFSET_OF(EFI_SMM_COMMUNICATE_HEADER, Data) == 24);
#define SMM_COMMUNICATE_HEADER_SIZE 24

// The region table: a header followed by memory descriptors. Entries are
// reached SMM_REGION_ENTRY_STRIDE bytes apart from SMM_REGION_ENTRY_OFFSET,
// whatever DescriptorSize says. A caller marks the region of an entry it
// uses by its Type (EfiConventionalMemory: free).
struct SMM_COMMUNICATION_REGION_TABLE {
  UINT32 Version;
  UINT32 NumberOfEntries;
  UINT32 DescriptorSize;
  UINT32 Reserved;
  // EFI_MEMORY_DESCRIPTOR Entry[NumberOfEntries] follows
};
static_assert(sizeof(SMM_COMMUNICATION_REGION_TABLE) == 16);
static_assert(OFFSET_OF(SMM_COMMUNICATION_REGION_TABLE, NumberOfEntries) == 4);
static_assert(OFFSET_OF(SMM_COMMUNICATION_REGION_TABLE, DescriptorSize) == 8);
#define SMM_REGION_TABLE_VERSION 1
#define SMM_REGION_ENTRY_OFFSET 16  // entry 0
#define SMM_REGION_ENTRY_STRIDE 40  // one EFI_MEMORY_DESCRIPTOR
static_assert(sizeof(SMM_COMMUNICATION_REGION_TABLE) == SMM_REGION_ENTRY_OFFSET);
static_assert(sizeof(EFI_MEMORY_DESCRIPTOR) == SMM_REGION_ENTRY_STRIDE);

struct EFI_SMM_COMMUNICATION_PROTOCOL;

typedef EFI_STATUS(EFIAPI *EFI_SMM_COMMUNICATE2)(const EFI_SMM_COMMUNICATION_PROTOCOL *This,
                                                 VOID *CommBuffer, UINTN *CommSize);

struct EFI_SMM_COMMUNICATION_PROTOCOL {
  EFI_SMM_COMMUNICATE2 Communicate;
};
