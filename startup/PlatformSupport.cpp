// PlatformSupport: the platform's capabilities as the forms read them,
// taken from the platform information block and one SMM query at start,
// with two bytes refreshed at the end of DXE.
#include "lib/Memory.h"
#include "lib/Pool.h"
#include "lib/Protocol.h"
#include "lib/SmmChannel.h"
#include "lib/Variable.h"
#include "platform/VendorProtocols.h"
#include "startup/Setup.h"
#include "startup/StartupFlags.h"

MODULE_STATE static UINT8 PlatformSupport[PLATFORM_SUPPORT_SIZE];
MODULE_STATE static PLATFORM_INFO_BLOCK_PROTOCOL *PlatformInfoBlock;

namespace {

// Where each PlatformSupport byte comes from: a byte of the information
// block or zero. Byte 27 (the jumper byte) is the Answer of the platform
// query, sent once before the bytes are mapped.
constexpr UINT8 FromZero = 0xFF;

constexpr UINT8 PlatformSupportSource[PLATFORM_SUPPORT_SIZE] = {
    6,  7,  FromZero, FromZero, FromZero, FromZero, FromZero, 8,  // 0-7
    0,  1,  FromZero, 2,  3,  FromZero, 4,  5,                   // 8-15
    9,  10, 11, 12, 13, 14, 15, 16,                              // 16-23
    17, 18, 19, FromZero, 20, 21, 22, 23,                        // 24-31
    FromZero, 25, 26, 27, 29, 30, 31,                            // 32-38
};
static_assert(PLATFORM_SUPPORT_JUMPER_BYTE == 27);
static_assert(PlatformSupportSource[PLATFORM_SUPPORT_USB_BOOT_BYTE] == FromZero);

// The end of DXE takes these bytes from its own block.
struct END_OF_DXE_BYTE {
  UINT8 SupportByte;
  UINT8 BlockByte;
};
constexpr END_OF_DXE_BYTE EndOfDxeBytes[] = {
    {PLATFORM_SUPPORT_USB_BOOT_BYTE, 24},
    {PLATFORM_SUPPORT_CD_BOOT_BYTE, 30},
};

UINT8 PlatformQueryAnswer() {
  SMM_PLATFORM_QUERY Message = {SMM_QUERY_PLATFORM_SUPPORT, 0};
  SmmPlatformQuery(&Message);
  return Message.Answer;
}

VOID FillPlatformSupport(const UINT8 *Block) {
  const UINT8 Answer = PlatformQueryAnswer();
  for (UINTN Index = 0; Index < PLATFORM_SUPPORT_SIZE; Index++) {
    const UINT8 Source = PlatformSupportSource[Index];
    PlatformSupport[Index] = Source == FromZero ? 0 : Block[Source];
  }
  PlatformSupport[PLATFORM_SUPPORT_JUMPER_BYTE] = Answer;
}

EFI_STATUS WritePlatformSupport(const UINT8 *Support) {
  return gRT->SetVariable(u"PlatformSupport", &gSetupVariableGuid, STARTUP_FLAG_ATTRIBUTES,
                          PLATFORM_SUPPORT_SIZE, Support);
}

}  // namespace

EFI_STATUS ReadPlatformInfoBlock(UINT8 *Block) {
  if (Block == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  if (EFI_ERROR(BindProtocolInterface(&gPlatformInfoBlockProtocolGuid, &PlatformInfoBlock))) {
    return EFI_NOT_FOUND;
  }
  return PlatformInfoBlock->GetPlatformInfoBlock(Block);
}

// Without a block every byte is 0 and no query is sent.
EFI_STATUS BuildPlatformSupport() {
  UINT8 Block[PLATFORM_INFO_BLOCK_SIZE];
  if (EFI_ERROR(ReadPlatformInfoBlock(Block))) {
    MemZero(PlatformSupport, sizeof(PlatformSupport));
  } else {
    FillPlatformSupport(Block);
  }
  return WritePlatformSupport(PlatformSupport);
}

// Reads PlatformSupport back from the variable store rather than from the
// start buffer, so that what another component wrote since is kept.
VOID EFIAPI EndOfDxeUpdate(EFI_EVENT Event, VOID *Context) {
  VOID *Stored = NULL;
  UINTN Size = 0;
  UINT8 Block[PLATFORM_INFO_BLOCK_SIZE];
  if (!EFI_ERROR(VariableReadAlloc(u"PlatformSupport", &gSetupVariableGuid, &Stored, &Size)) &&
      Size == PLATFORM_SUPPORT_SIZE && !EFI_ERROR(ReadPlatformInfoBlock(Block))) {
    UINT8 *Support = static_cast<UINT8 *>(Stored);
    for (const END_OF_DXE_BYTE &Byte : EndOfDxeBytes) {
      Support[Byte.SupportByte] = Block[Byte.BlockByte];
    }
    WritePlatformSupport(Support);
  }
  PoolFreeAndClear(&Stored);
  if (Event != NULL) {
    gBS->CloseEvent(Event);
  }
}
