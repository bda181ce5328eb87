#include "emulator/hardware/IoPorts.h"

#include <cstdio>

#include "emulator/machine/Machine.h"

namespace emu {

// Out of line on purpose: the machine's call to it pulls this object, and
// with it the Emulated* port functions below, into every program that uses
// the machine, whatever order the linker meets the libraries in.
IoPorts::IoPorts() = default;

UINT8 IoPorts::Read8(UINT16 Port) {
  UINT8 Value = 0xFF;
  if (Port == kCmosIndexPort) {
    Value = Index_;
  } else if (Port == kCmosDataPort) {
    Value = Cmos_[Index_];
  }
  Log_.push_back({Port, Value, false});
  return Value;
}

void IoPorts::Write8(UINT16 Port, UINT8 Value) {
  if (Port == kCmosIndexPort) {
    Index_ = Value;
  } else if (Port == kCmosDataPort) {
    Cmos_[Index_] = Value;
  }
  Log_.push_back({Port, Value, true});
  if (Port == kCmosDataPort && Observer_) {
    Observer_(Cmos_);
  }
}

UINT16 IoPorts::ComputedChecksum() const {
  UINT16 Sum = 0;
  for (unsigned Register = kChecksumFirst; Register <= kChecksumLast; Register++) {
    Sum = (UINT16)(Sum + Cmos_[Register]);
  }
  return Sum;
}

std::string IoPorts::DescribeExtendedCmos() const {
  std::string Text = "extended CMOS, index port 0x72, data port 0x73\n";
  char Field[64];
  for (unsigned Line = 0; Line < Cmos_.size(); Line += 16) {
    std::snprintf(Field, sizeof(Field), "0x%02X:", Line);
    Text += Field;
    for (unsigned Register = Line; Register < Line + 16; Register++) {
      std::snprintf(Field, sizeof(Field), " %02X", Cmos_[Register]);
      Text += Field;
    }
    Text += '\n';
  }
  std::snprintf(Field, sizeof(Field), "checksum 0x10-0x5D: 0x%04X, stored 0x%04X (%s)\n", ComputedChecksum(),
                StoredChecksum(), ChecksumIntact() ? "intact" : "broken");
  return Text + Field;
}

}  // namespace emu

// The driver core's port access in the hosted build.
extern "C" UINT8 EmulatedIoRead8(UINT16 Port) { return emu::Machine::Current().Io().Read8(Port); }

extern "C" void EmulatedIoWrite8(UINT16 Port, UINT8 Value) { emu::Machine::Current().Io().Write8(Port, Value); }
