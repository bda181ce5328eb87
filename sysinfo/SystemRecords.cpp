// Firmware (type 0), system (type 1), board (type 2) and chassis (type 3)
// records: the identity lines of the Main form.
#include "lib/Memory.h"
#include "lib/Pool.h"
#include "lib/Ucs2String.h"
#include "platform/SetupProtocols.h"
#include "startup/Setup.h"
#include "sysinfo/InfoItems.h"
#include "sysinfo/InfoSplit.h"
#include "sysinfo/InfoText.h"
#include "sysinfo/RefreshState.h"

struct SMBIOS_STRING_ITEM {
  UINT8 Offset;
  UINT32 ItemId;
};

static VOID SetStringItems(INFO_STRING_PROTOCOL *InfoString, const SMBIOS_RECORD *Record,
                           const SMBIOS_STRING_ITEM *Items, UINTN Count) {
  for (UINTN Index = 0; Index < Count; Index++) {
    SetSmbiosStringInfo(InfoString, Items[Index].ItemId, Record, Items[Index].Offset);
  }
}

// ---------------------------------------------------------------------------
#define BIOS_VERSION_OFFSET 0x05
#define BIOS_RELEASE_DATE_OFFSET 0x08
#define BIOS_SUMMARY_CHARACTERS 100

// Sets the item to the string and adds it, then Separator, to Summary; an
// addition that would overflow the summary is dropped.
static VOID AddBiosString(INFO_STRING_PROTOCOL *InfoString, UINT32 ItemId, const SMBIOS_RECORD *Record,
                          UINTN Offset, CHAR16 *Summary, const CHAR16 *Separator) {
  CHAR16 *Text = ReadSmbiosStringField(Record, Offset);
  if (Text == NULL) {
    return;
  }
  SetInfoText(InfoString, ItemId, Text);
  Ucs2Append(Summary, BIOS_SUMMARY_CHARACTERS, Text);
  Ucs2Append(Summary, BIOS_SUMMARY_CHARACTERS, Separator);
  PoolFreeAndClear(&Text);
}

// "System BIOS" reads the version, two spaces and the release date.
VOID RefreshBiosRecord(SYSINFO_REFRESH *Refresh, const SMBIOS_RECORD *Record) {
  CHAR16 *Summary = (CHAR16 *)PoolAllocZeroed(BIOS_SUMMARY_CHARACTERS * sizeof(CHAR16));
  if (Summary == NULL) {
    return;
  }
  AddBiosString(Refresh->InfoString, INFO_ITEM_BIOS_VERSION, Record, BIOS_VERSION_OFFSET, Summary, u"  ");
  AddBiosString(Refresh->InfoString, INFO_ITEM_BIOS_DATE, Record, BIOS_RELEASE_DATE_OFFSET, Summary, u"");
  SetInfoText(Refresh->InfoString, INFO_ITEM_SYSTEM_BIOS, Summary);
  PoolFreeAndClear(&Summary);
}

// ---------------------------------------------------------------------------
#define SYSTEM_UUID_OFFSET 0x08
#define UUID_TEXT_CHARACTERS 50

static const SMBIOS_STRING_ITEM SystemStringItems[] = {
    {0x05, INFO_ITEM_PRODUCT_NAME},
    {0x07, INFO_ITEM_SERIAL_NUMBER},
    {0x19, INFO_ITEM_SKU_NUMBER},
    {0x1A, INFO_ITEM_PRODUCT_FAMILY},
};

VOID RefreshSystemRecord(SYSINFO_REFRESH *Refresh, const SMBIOS_RECORD *Record) {
  SetStringItems(Refresh->InfoString, Record, SystemStringItems, ARRAY_COUNT(SystemStringItems));
  if (SmbiosFieldPresent(Record, SYSTEM_UUID_OFFSET, sizeof(EFI_GUID))) {
    EFI_GUID Uuid;
    MemMove(&Uuid, Record->Bytes + SYSTEM_UUID_OFFSET, sizeof(Uuid));
    SetFormattedInfo(Refresh->InfoString, INFO_ITEM_UUID, UUID_TEXT_CHARACTERS, u"%g", &Uuid);
  }
}

// ---------------------------------------------------------------------------
static const SMBIOS_STRING_ITEM BoardStringItems[] = {
    {0x07, INFO_ITEM_BOARD_CT_NUMBER},
    {0x05, INFO_ITEM_BOARD_ID},
};

VOID RefreshBoardRecord(SYSINFO_REFRESH *Refresh, const SMBIOS_RECORD *Record) {
  SetStringItems(Refresh->InfoString, Record, BoardStringItems, ARRAY_COUNT(BoardStringItems));
}

// ---------------------------------------------------------------------------
#define CHASSIS_ASSET_TAG_OFFSET 0x08
#define KQ_TAGS_SIZE 324

// Sets the item and, when the service took it, spreads it over two lines.
static VOID SetSplitInTwo(INFO_STRING_PROTOCOL *InfoString, CHAR16 *Text, UINT32 FirstId, UINT32 SecondId) {
  if (!EFI_ERROR(SetInfoText(InfoString, FirstId, Text))) {
    SplitInfoTextInTwo(Text, FirstId, SecondId);
  }
}

// The asset tracking number is the text at the start of KQ_TAGS; it ends
// at its first NUL or with the variable's 324 bytes (the buffer has one
// unit more, which stays zero). An unreadable variable gives an empty text.
static VOID RefreshAssetTrackingNumber(INFO_STRING_PROTOCOL *InfoString) {
  CHAR16 *Text = (CHAR16 *)PoolAllocZeroed(KQ_TAGS_SIZE + sizeof(CHAR16));
  if (Text == NULL) {
    return;
  }
  UINTN Size = KQ_TAGS_SIZE;
  if (EFI_ERROR(gRT->GetVariable(u"KQ_TAGS", &gSetupVariableGuid, NULL, &Size, Text))) {
    MemZero(Text, KQ_TAGS_SIZE);
  }
  SetSplitInTwo(InfoString, Text, INFO_ITEM_ASSET_TRACKING, INFO_ITEM_ASSET_TRACKING_2);
  PoolFreeAndClear(&Text);
}

// The chassis asset tag comes first, so the split flag that stays is the
// asset tracking number's, which is what the form shows. A failure to set
// the asset tag only skips its own split: the walk goes on.
VOID RefreshChassisRecord(SYSINFO_REFRESH *Refresh, const SMBIOS_RECORD *Record) {
  CHAR16 *AssetTag = ReadSmbiosStringField(Record, CHASSIS_ASSET_TAG_OFFSET);
  if (AssetTag != NULL) {
    SetSplitInTwo(Refresh->InfoString, AssetTag, INFO_ITEM_CHASSIS_ASSET_TAG, INFO_ITEM_CHASSIS_ASSET_TAG_2);
    PoolFreeAndClear(&AssetTag);
  }
  RefreshAssetTrackingNumber(Refresh->InfoString);
}
