// The emulated notebook's processor, as the driver reaches it: CPUID and
// the model-specific registers. It lives as long as the machine, across
// reboots.
//
// IA32_BIOS_SIGN_ID (0x8B) behaves as on the real part: it reads the
// loaded microcode revision in bits 63..32; a write stores the value
// written, and the next CPUID leaf 1 puts the revision back. Reading an
// MSR that was never set is a general-protection fault on hardware: here
// it gives 0 and records a processor fault.
#pragma once

#include <map>

#include "emulator/uefi/FaultLog.h"
#include "platform/CpuIo.h"

namespace emu {

class Processor {
 public:
  explicit Processor(FaultLog &Faults);

  void SetCpuid(UINT32 Leaf, const CPUID_REGISTERS &Registers);
  CPUID_REGISTERS Cpuid(UINT32 Leaf, UINT32 SubLeaf);
  void SetMicrocodeRevision(UINT32 Revision);
  UINT32 MicrocodeRevision() const { return Microcode_; }

  UINT64 ReadMsr(UINT32 Index);
  void WriteMsr(UINT32 Index, UINT64 Value);
  void SetMsr(UINT32 Index, UINT64 Value) { Msrs_[Index] = Value; }  // the platform's own setting

 private:
  FaultLog &Faults_;
  std::map<UINT32, CPUID_REGISTERS> Leaves_;
  std::map<UINT32, UINT64> Msrs_;
  UINT32 Microcode_ = 0;
};

}  // namespace emu
