// Extended CMOS access through its index and data ports.
#include "actions/ExtendedCmos.h"

#include "platform/CpuIo.h"

// Reaches each register in two steps, index port first and then data port, so nothing else may
// change the index in between.
UINT8 ReadExtendedCmos(UINT8 Register) {
  IoWrite8(EXTENDED_CMOS_INDEX_PORT, Register);
  return IoRead8(EXTENDED_CMOS_DATA_PORT);
}

VOID WriteExtendedCmos(UINT8 Register, UINT8 Value) {
  IoWrite8(EXTENDED_CMOS_INDEX_PORT, Register);
  IoWrite8(EXTENDED_CMOS_DATA_PORT, Value);
  // One unsigned comparison tests both bounds: 0x10 gives 0 and passes, 0x6B gives 0x5B, above
  // 0x4D, and 0x05 wraps to 0xF5.
  if ((UINT8)(Register - EXTENDED_CMOS_CHECKSUM_FIRST) <= EXTENDED_CMOS_CHECKSUM_LAST - EXTENDED_CMOS_CHECKSUM_FIRST) {
    UpdateExtendedCmosChecksum();
  }
}

VOID UpdateExtendedCmosChecksum(VOID) {
  UINT16 Sum = 0;
  for (UINTN Register = EXTENDED_CMOS_CHECKSUM_FIRST; Register <= EXTENDED_CMOS_CHECKSUM_LAST; Register++) {
    Sum = (UINT16)(Sum + ReadExtendedCmos((UINT8)Register));
  }
  IoWrite8(EXTENDED_CMOS_INDEX_PORT, EXTENDED_CMOS_CHECKSUM_HIGH);
  IoWrite8(EXTENDED_CMOS_DATA_PORT, (UINT8)(Sum >> 8));
  IoWrite8(EXTENDED_CMOS_INDEX_PORT, EXTENDED_CMOS_CHECKSUM_LOW);
  IoWrite8(EXTENDED_CMOS_DATA_PORT, (UINT8)Sum);
}
