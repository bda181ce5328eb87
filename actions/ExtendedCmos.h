// Extended CMOS: the byte-wide register file behind the index port 0x72
// and the data port 0x73, where the Setup actions leave notes for the next
// boot. Registers 0x10 to 0x5D form a checksummed area whose 16-bit sum
// (carries beyond 16 bits dropped) is kept big-endian in 0x5E (high byte)
// and 0x5F (low byte).
#pragma once

#include "platform/UefiBaseType.h"

#define EXTENDED_CMOS_INDEX_PORT 0x72
#define EXTENDED_CMOS_DATA_PORT 0x73
#define EXTENDED_CMOS_CHECKSUM_FIRST 0x10
#define EXTENDED_CMOS_CHECKSUM_LAST 0x5D
#define EXTENDED_CMOS_CHECKSUM_HIGH 0x5E
#define EXTENDED_CMOS_CHECKSUM_LOW 0x5F

// The notes of the Setup actions, all outside the checksummed area.
#define EXTENDED_CMOS_FAST_BOOT 0x6B  // bit 0: Fast Boot on
#define EXTENDED_CMOS_FAST_BOOT_BIT 0x01
#define EXTENDED_CMOS_OPTION_ROM_A 0x6C
#define EXTENDED_CMOS_OPTION_ROM_B 0x6D
#define EXTENDED_CMOS_OPTION_ROM_C 0x6E

UINT8 ReadExtendedCmos(UINT8 Register);

// Writes the register; within the checksummed area the checksum follows.
VOID WriteExtendedCmos(UINT8 Register, UINT8 Value);

// Recomputes the checksum of registers 0x10..0x5D into 0x5E/0x5F.
VOID UpdateExtendedCmosChecksum(VOID);
