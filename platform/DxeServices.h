// The PI DXE Services table, found in the system table's configuration
// table. Only Dispatch and ProcessFirmwareVolume are called; every other
// member keeps its slot so that those two sit at their offsets.
#pragma once

#include "platform/UefiSpec.h"

inline constexpr EFI_GUID gEfiDxeServicesTableGuid = {
    0x05AD34BA, 0x6F02, 0x4214, {0x95, 0x2E, 0x4D, 0xA0, 0x39, 0x8E, 0x2B, 0xB9}};

#define DXE_SERVICES_SIGNATURE 0x565245535f455844ull  // "DXE_SERV"

typedef EFI_STATUS(EFIAPI *EFI_DISPATCH)(VOID);
typedef EFI_STATUS(EFIAPI *EFI_PROCESS_FIRMWARE_VOLUME)(const VOID *FirmwareVolumeHeader, UINTN Size,
                                                        EFI_HANDLE *FirmwareVolumeHandle);

struct DXE_SERVICES {
  EFI_TABLE_HEADER Hdr;
  // Global Coherency Domain services.
  VOID *AddMemorySpace;
  VOID *AllocateMemorySpace;
  VOID *FreeMemorySpace;
  VOID *RemoveMemorySpace;
  VOID *GetMemorySpaceDescriptor;
  VOID *SetMemorySpaceAttributes;
  VOID *GetMemorySpaceMap;
  VOID *AddIoSpace;
  VOID *AllocateIoSpace;
  VOID *FreeIoSpace;
  VOID *RemoveIoSpace;
  VOID *GetIoSpaceDescriptor;
  VOID *GetIoSpaceMap;
  // Dispatcher services.
  EFI_DISPATCH Dispatch;
  VOID *Schedule;
  VOID *Trust;
  EFI_PROCESS_FIRMWARE_VOLUME ProcessFirmwareVolume;
  VOID *SetMemorySpaceCapabilities;
};
static_assert(OFFSET_OF(DXE_SERVICES, Dispatch) == 24 + 13 * 8);
static_assert(OFFSET_OF(DXE_SERVICES, ProcessFirmwareVolume) == 24 + 16 * 8);
static_assert(sizeof(DXE_SERVICES) == 24 + 18 * 8);
