// The I/O ports that the driver touches: the extended CMOS, a 256-byte
// register file behind the index port 0x72 and the data port 0x73. It
// keeps its contents across reboots, as battery-backed CMOS does. Every
// other port reads 0xFF and ignores writes; all accesses are logged.
#pragma once

#include <array>
#include <vector>

#include "platform/UefiBaseType.h"

namespace emu {

struct IoAccess {
  UINT16 Port;
  UINT8 Value;
  bool Write;
};

class IoPorts {
 public:
  static constexpr UINT16 kCmosIndexPort = 0x72;
  static constexpr UINT16 kCmosDataPort = 0x73;

  IoPorts();

  UINT8 Read8(UINT16 Port);
  void Write8(UINT16 Port, UINT8 Value);

  std::array<UINT8, 256> &ExtendedCmos() { return Cmos_; }
  const std::vector<IoAccess> &Log() const { return Log_; }
  void ClearLog() { Log_.clear(); }

 private:
  std::array<UINT8, 256> Cmos_{};
  UINT8 Index_ = 0;
  std::vector<IoAccess> Log_;
};

}  // namespace emu
