// The memory slot lines, from the physical memory array (type 16) and
// memory device (type 17) records. A device belongs to the array whose
// record came last before it; its position is its place among the devices
// since then.
#include "sysinfo/MemoryModules.h"

#include "lib/Memory.h"
#include "lib/Pool.h"
#include "lib/Print.h"
#include "lib/Protocol.h"
#include "lib/Ucs2String.h"
#include "platform/SetupProtocols.h"
#include "startup/Setup.h"
#include "sysinfo/InfoItems.h"
#include "sysinfo/InfoText.h"
#include "sysinfo/RefreshState.h"
#include "sysinfo/SmbiosReader.h"

#define ARRAY_DEVICE_COUNT_OFFSET 0x0D
#define DEVICE_ARRAY_HANDLE_OFFSET 0x04
#define DEVICE_SIZE_OFFSET 0x0C
#define DEVICE_LOCATOR_OFFSET 0x10
#define DEVICE_MANUFACTURER_OFFSET 0x17
#define DEVICE_EXTENDED_SIZE_OFFSET 0x1C

#define DEVICE_SIZE_UNKNOWN 0xFFFF
#define DEVICE_SIZE_EXTENDED 0x7FFF
#define DEVICE_SIZE_IN_KILOBYTES 0x8000
#define SIZE_TEXT_CHARACTERS 7

#define KQ_CPU_FLAGS_DEVICE_COUNT 2  // the UINT16 of the first array; the second's follows

struct MEMORY_MODULE_WALK {
  INFO_STRING_PROTOCOL *InfoString;
  UINT16 *SlotSizes;  // MEMORY_SLOT_COUNT entries, in gigabytes
  UINT16 ArrayHandles[MEMORY_ARRAY_COUNT];
  UINTN ArrayCount;
  UINTN SlotCounter;
  BOOLEAN Stopped;  // a read or write of KqCpuFlags failed
};

// The device count of each of the first two arrays goes into KqCpuFlags;
// a later array is counted nowhere and does not start a new slot count.
static VOID TakeMemoryArray(MEMORY_MODULE_WALK *Walk, const SMBIOS_RECORD *Record) {
  UINT8 Flags[KQ_CPU_FLAGS_SIZE];
  MemZero(Flags, sizeof(Flags));
  UINTN Size = sizeof(Flags);
  if (EFI_ERROR(gRT->GetVariable(u"KqCpuFlags", &gSetupVariableGuid, NULL, &Size, Flags))) {
    Walk->Stopped = TRUE;
    return;
  }
  if (Walk->ArrayCount < MEMORY_ARRAY_COUNT) {
    UINT16 Devices = SmbiosWord(Record, ARRAY_DEVICE_COUNT_OFFSET);
    UINTN Offset = KQ_CPU_FLAGS_DEVICE_COUNT + Walk->ArrayCount * sizeof(UINT16);
    Flags[Offset] = (UINT8)Devices;
    Flags[Offset + 1] = (UINT8)(Devices >> 8);
    Walk->ArrayHandles[Walk->ArrayCount++] = SmbiosRecordHandle(Record);
    Walk->SlotCounter = 0;
  }
  if (EFI_ERROR(gRT->SetVariable(u"KqCpuFlags", &gSetupVariableGuid, KQ_CPU_FLAGS_ATTRIBUTES, Size, Flags))) {
    Walk->Stopped = TRUE;
  }
}

// The module's size in whole gigabytes. A size given in kilobytes (bit 15
// set) is below 32 MB, so it counts as 0 like any module under 1 GB; the
// device still takes a slot of its own, so that it neither vanishes nor
// writes over the line of the device before it.
static UINT16 ModuleGigabytes(const SMBIOS_RECORD *Record) {
  UINT16 Size = SmbiosWord(Record, DEVICE_SIZE_OFFSET, DEVICE_SIZE_UNKNOWN);
  if (Size == DEVICE_SIZE_UNKNOWN || (Size & DEVICE_SIZE_IN_KILOBYTES) != 0) {
    return 0;
  }
  if (Size == DEVICE_SIZE_EXTENDED) {
    return (UINT16)(SmbiosDword(Record, DEVICE_EXTENDED_SIZE_OFFSET) / 1024);
  }
  return Size / 1024;
}

static BOOLEAN IsPlaceholderMaker(const CHAR16 *Manufacturer) {
  static const CHAR16 Placeholder[] = u"0000";
  return Ucs2Length(Manufacturer) == ARRAY_COUNT(Placeholder) - 1 &&
         MemCompare(Manufacturer, Placeholder, sizeof(Placeholder)) == 0;
}

// "8 GB Maker", or the size text alone for an empty slot or an unknown
// maker; none when there is no buffer.
static CHAR16 *ModuleValueText(UINT16 Gigabytes, const CHAR16 *Manufacturer) {
  CHAR16 SizeText[SIZE_TEXT_CHARACTERS];
  if (Gigabytes > 0) {
    FormatUcs2(SizeText, sizeof(SizeText), u"%d GB", (UINT32)Gigabytes);
  } else {
    Ucs2Copy(SizeText, SIZE_TEXT_CHARACTERS, u"Empty");
  }
  if (Gigabytes == 0 || Manufacturer == NULL || IsPlaceholderMaker(Manufacturer)) {
    return (CHAR16 *)PoolAllocCopy((Ucs2Length(SizeText) + 1) * sizeof(CHAR16), SizeText);
  }
  UINTN Characters = (UINTN)(Ucs2Length(SizeText) + Ucs2Length(Manufacturer)) + 3;
  CHAR16 *Text = (CHAR16 *)PoolAllocZeroed(Characters * sizeof(CHAR16));
  if (Text != NULL) {
    FormatUcs2(Text, Characters * sizeof(CHAR16), u"%s %s", SizeText, Manufacturer);
  }
  return Text;
}

// Devices beyond the eighth of an array are dropped: the forms show eight
// lines per array, and a later device must not take an earlier one's line.
static VOID TakeMemoryDevice(MEMORY_MODULE_WALK *Walk, const SMBIOS_RECORD *Record) {
  UINT16 Gigabytes = ModuleGigabytes(Record);
  UINTN Position = ++Walk->SlotCounter;
  if (Position > MEMORY_SLOT_COUNT) {
    return;
  }
  Walk->SlotSizes[Position - 1] = Gigabytes;

  BOOLEAN FirstArray = SmbiosWord(Record, DEVICE_ARRAY_HANDLE_OFFSET) == Walk->ArrayHandles[0];
  UINT32 NameItem = (FirstArray ? INFO_ITEM_FIRST_ARRAY_SLOT_NAME : INFO_ITEM_OTHER_ARRAY_SLOT_NAME) + (UINT32)Position - 1;
  UINT32 ValueItem = (FirstArray ? INFO_ITEM_FIRST_ARRAY_SLOT_VALUE : INFO_ITEM_OTHER_ARRAY_SLOT_VALUE) + (UINT32)Position - 1;

  CHAR16 *Manufacturer = ReadSmbiosStringField(Record, DEVICE_MANUFACTURER_OFFSET);
  CHAR16 *Locator = ReadSmbiosStringField(Record, DEVICE_LOCATOR_OFFSET);
  CHAR16 *Value = ModuleValueText(Walk->SlotSizes[Position - 1], Manufacturer);
  if (Locator != NULL) {
    SetInfoText(Walk->InfoString, NameItem, Locator);
  }
  if (Value != NULL) {
    SetInfoText(Walk->InfoString, ValueItem, Value);
  }
  PoolFreeAndClear(&Manufacturer);
  PoolFreeAndClear(&Locator);
  PoolFreeAndClear(&Value);
}

static VOID VisitMemoryRecord(VOID *Context, const SMBIOS_RECORD *Record) {
  MEMORY_MODULE_WALK *Walk = (MEMORY_MODULE_WALK *)Context;
  if (Walk->Stopped) {
    return;
  }
  if (SmbiosRecordType(Record) == 16) {
    TakeMemoryArray(Walk, Record);
  } else if (SmbiosRecordType(Record) == 17) {
    TakeMemoryDevice(Walk, Record);
  }
}

VOID RefreshMemoryModuleInfo(INFO_STRING_PROTOCOL *InfoString) {
  MEMORY_MODULE_WALK Walk;
  MemZero(&Walk, sizeof(Walk));
  Walk.InfoString = InfoString;
  Walk.SlotSizes = (UINT16 *)PoolAllocZeroed(MEMORY_SLOT_COUNT * sizeof(UINT16));
  if (Walk.SlotSizes == NULL) {
    return;
  }
  EFI_SMBIOS_PROTOCOL *Smbios = (EFI_SMBIOS_PROTOCOL *)LocateInterface(&gEfiSmbiosProtocolGuid);
  if (Smbios != NULL) {
    WalkSmbiosRecords(Smbios, VisitMemoryRecord, &Walk);
  }
  PoolFreeAndClear(&Walk.SlotSizes);
}
