// Memory range (type 19), memory device (type 17) and battery (type 22)
// records: memory size and speed, and the battery serial number lines.
#include "sysinfo/InfoItems.h"
#include "sysinfo/InfoText.h"
#include "sysinfo/RefreshState.h"

#define RANGE_STARTING_ADDRESS_OFFSET 0x04
#define RANGE_ENDING_ADDRESS_OFFSET 0x08
#define MEMORY_SIZE_CHARACTERS 16

// The addresses are in kilobytes, both ends included. The memory of a
// notebook is often described by more than one range (below and above
// 4 GB), so the sizes are summed. A range that ends before it starts
// describes nothing and is passed over.
VOID RefreshMemoryRangeRecord(SYSINFO_REFRESH *Refresh, const SMBIOS_RECORD *Record) {
  if (!SmbiosFieldPresent(Record, RANGE_ENDING_ADDRESS_OFFSET, sizeof(UINT32))) {
    return;
  }
  UINT32 Start = SmbiosDword(Record, RANGE_STARTING_ADDRESS_OFFSET);
  UINT32 End = SmbiosDword(Record, RANGE_ENDING_ADDRESS_OFFSET);
  if (End < Start) {
    return;
  }
  Refresh->MemoryKilobytes += (UINT64)(End - Start) + 1;
  Refresh->MemoryRangeCount++;
}

VOID ShowMemorySize(const SYSINFO_REFRESH *Refresh) {
  if (Refresh->MemoryRangeCount == 0) {
    return;
  }
  SetFormattedInfo(Refresh->InfoString, INFO_ITEM_MEMORY_SIZE, MEMORY_SIZE_CHARACTERS, u"%ld MB",
                   Refresh->MemoryKilobytes >> 10);
}

#define DEVICE_SPEED_OFFSET 0x15
#define DEVICE_CONFIGURED_SPEED_OFFSET 0x20
#define MEMORY_SPEED_CHARACTERS 12

// A device with no speed (an empty socket) leaves the line alone; the last
// device with one stands.
VOID RefreshMemoryDeviceRecord(SYSINFO_REFRESH *Refresh, const SMBIOS_RECORD *Record) {
  if (SmbiosWord(Record, DEVICE_SPEED_OFFSET) == 0 ||
      !SmbiosFieldPresent(Record, DEVICE_CONFIGURED_SPEED_OFFSET, sizeof(UINT16))) {
    return;
  }
  SetFormattedInfo(Refresh->InfoString, INFO_ITEM_MEMORY_SPEED, MEMORY_SPEED_CHARACTERS, u"%d MHz",
                   (UINT32)SmbiosWord(Record, DEVICE_CONFIGURED_SPEED_OFFSET));
}

#define BATTERY_SBDS_SERIAL_OFFSET 0x10
#define BATTERY_SBDS_DATE_OFFSET 0x12
#define BATTERY_TEXT_CHARACTERS 25

static const UINT32 BatteryItemTable[SYSINFO_BATTERY_COUNT] = {INFO_ITEM_PRIMARY_BATTERY, INFO_ITEM_SECONDARY_BATTERY};

// Serial number and manufacture date; the date packs the year since 1980
// in bits 15..9, the month in 8..5 and the day in 4..0. Every battery
// record counts, whether or not its line could be made.
VOID RefreshBatteryRecord(SYSINFO_REFRESH *Refresh, const SMBIOS_RECORD *Record) {
  if (Refresh->BatteryCount >= SYSINFO_BATTERY_COUNT) {
    return;
  }
  UINT32 ItemId = BatteryItemTable[Refresh->BatteryCount++];
  if (!SmbiosFieldPresent(Record, BATTERY_SBDS_DATE_OFFSET, sizeof(UINT16))) {
    return;
  }
  UINT32 Serial = SmbiosWord(Record, BATTERY_SBDS_SERIAL_OFFSET);
  UINT32 Date = SmbiosWord(Record, BATTERY_SBDS_DATE_OFFSET);
  SetFormattedInfo(Refresh->InfoString, ItemId, BATTERY_TEXT_CHARACTERS, u"%05d %04d/%02d/%02d", Serial,
                   (Date >> 9) + 1980, (Date >> 5) & 0xF, Date & 0x1F);
}
