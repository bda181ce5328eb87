// Information items: the numbers of the information strings, shared with
// the platform's information-string service and with other drivers through
// the string lookup, and the table that places each item in a form set.
#pragma once

#include "platform/UefiBaseType.h"

// The package lists that hold information strings: the form sets Main,
// Advanced and Security, and none (the driver's strings-only list, which
// holds the strings that belong to no form set).
enum : UINT8 { INFO_FORM_SET_NONE, INFO_FORM_SET_MAIN, INFO_FORM_SET_ADVANCED, INFO_FORM_SET_SECURITY };

// Where an item's string lives: the package list that holds it (an
// INFO_FORM_SET_ value) and the string id. Each field has the width of
// what it holds, and the form set is named by its number rather than by a
// pointer to its GUID, so that the 116 rows take 8 bytes each and need no
// relocation.
struct INFO_ITEM_ROW {
  UINT32 ItemId;
  EFI_STRING_ID StringId;
  UINT8 FormSet;
};
static_assert(sizeof(INFO_ITEM_ROW) == 8);
static_assert(OFFSET_OF(INFO_ITEM_ROW, StringId) == 4);
static_assert(OFFSET_OF(INFO_ITEM_ROW, FormSet) == 6);

#define INFO_ITEM_COUNT 116
// The lookup answers EFI_NOT_FOUND, not EFI_INVALID_PARAMETER, for item ids
// up to this one that the table does not hold.
#define INFO_ITEM_ID_LIMIT 0x79

extern const INFO_ITEM_ROW InfoItemTable[INFO_ITEM_COUNT];

// The items the refresh fills.
#define INFO_ITEM_SYSTEM_BIOS 0x01
#define INFO_ITEM_PRODUCT_NAME 0x03
#define INFO_ITEM_SERIAL_NUMBER 0x04
#define INFO_ITEM_SKU_NUMBER 0x06
#define INFO_ITEM_UUID 0x08
#define INFO_ITEM_BOARD_CT_NUMBER 0x09
#define INFO_ITEM_CHASSIS_ASSET_TAG 0x0A
#define INFO_ITEM_CHASSIS_ASSET_TAG_2 0x0B
#define INFO_ITEM_ASSET_TRACKING 0x0C
#define INFO_ITEM_ASSET_TRACKING_2 0x0D
#define INFO_ITEM_MEMORY_SIZE 0x0E
#define INFO_ITEM_FEATURE_BYTE 0x0F  // and its four continuation lines 0x10..0x13
#define INFO_ITEM_BUILD_ID 0x14
#define INFO_ITEM_PRODUCT_FAMILY 0x15
#define INFO_ITEM_BOARD_ID 0x16
#define INFO_ITEM_PRIMARY_BATTERY 0x1C
#define INFO_ITEM_SECONDARY_BATTERY 0x1D
#define INFO_ITEM_BORN_ON_DATE 0x26
#define INFO_ITEM_INSTALL_DATE 0x27
#define INFO_ITEM_BIOS_VERSION 0x28
#define INFO_ITEM_BIOS_DATE 0x29
#define INFO_ITEM_MEMORY_SPEED 0x34
#define INFO_ITEM_FIRST_ARRAY_SLOT_NAME 0x35   // slot positions 1..8: 0x35..0x3C
#define INFO_ITEM_OTHER_ARRAY_SLOT_NAME 0x3D   // 0x3D..0x44
#define INFO_ITEM_FIRST_ARRAY_SLOT_VALUE 0x45  // 0x45..0x4C
#define INFO_ITEM_OTHER_ARRAY_SLOT_VALUE 0x4D  // 0x4D..0x54
