// The I/O ports that the driver touches: the extended CMOS, a 256-byte
// register file behind the index port 0x72 and the data port 0x73. It
// keeps its contents across reboots, as battery-backed CMOS does, and the
// machine keeps a copy in the NVRAM file (the non-volatile variable
// kExtendedCmosVariableName, written after every change through the data
// port and read back when the file is attached), so it also outlives the
// program. Every other port reads 0xFF and ignores writes; all accesses
// are logged.
//
// Registers 0x10 to 0x5D form a checksummed area: their 16-bit sum,
// carries dropped, high byte in 0x5E and low byte in 0x5F.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/UefiBaseType.h"

namespace emu {

struct IoAccess {
  UINT16 Port;
  UINT8 Value;
  bool Write;
};

inline constexpr char16_t kExtendedCmosVariableName[] = u"EmulatedExtendedCmos";
// The notebook's own variables that no Setup store uses.
inline constexpr EFI_GUID kEmulatedPlatformVariableGuid = {
    0x5E1C7A52, 0x8D3B, 0x4F0E, {0x9A, 0x61, 0x2C, 0x7D, 0x4B, 0x8E, 0x9F, 0x13}};

class IoPorts {
 public:
  static constexpr UINT16 kCmosIndexPort = 0x72;
  static constexpr UINT16 kCmosDataPort = 0x73;
  static constexpr UINT8 kChecksumFirst = 0x10;
  static constexpr UINT8 kChecksumLast = 0x5D;
  static constexpr UINT8 kChecksumHigh = 0x5E;
  static constexpr UINT8 kChecksumLow = 0x5F;

  // Told of every write through the data port, after it.
  using CmosObserver = std::function<void(const std::array<UINT8, 256> &Cmos)>;

  IoPorts();

  UINT8 Read8(UINT16 Port);
  void Write8(UINT16 Port, UINT8 Value);

  std::array<UINT8, 256> &ExtendedCmos() { return Cmos_; }
  void SetCmosObserver(CmosObserver Observer) { Observer_ = std::move(Observer); }

  // The sum of the checksummed area, and whether 0x5E/0x5F hold it.
  UINT16 ComputedChecksum() const;
  UINT16 StoredChecksum() const { return (UINT16)((Cmos_[kChecksumHigh] << 8) | Cmos_[kChecksumLow]); }
  bool ChecksumIntact() const { return ComputedChecksum() == StoredChecksum(); }

  // The 256 registers, sixteen a line with the register of the line's
  // first, then the checksum line:
  //   "checksum 0x10-0x5D: 0x0100, stored 0x0100 (intact)"
  std::string DescribeExtendedCmos() const;
  const std::vector<IoAccess> &Log() const { return Log_; }
  void ClearLog() { Log_.clear(); }

 private:
  std::array<UINT8, 256> Cmos_{};
  UINT8 Index_ = 0;
  std::vector<IoAccess> Log_;
  CmosObserver Observer_;
};

}  // namespace emu
