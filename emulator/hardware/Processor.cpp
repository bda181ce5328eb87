/*
 * Answers CPUID and MSR accesses from two maps, one of leaves and one of register values. The
 * constructor fills in the leaves and the default microcode revision, and the extern "C" functions
 * at the end pass accesses on to the current machine's processor. The two maps meet in
 * MSR_IA32_BIOS_SIGN_ID: setting the revision and running CPUID leaf 1 both write it.
 */
#include "emulator/hardware/Processor.h"

#include <cstring>
#include <string>

#include "emulator/machine/Machine.h"

namespace emu {
namespace {

// Leaf 1 of the notebook's processor: family 6, model 0x8E, stepping 0xC.
constexpr CPUID_REGISTERS Leaf1 = {0x000806EC, 0x00100800, 0x7FFAFBBF, 0xBFEBFBFF};
constexpr UINT32 DefaultMicrocode = 0xF4;
constexpr char Brand[48] = "Intel(R) Core(TM) i7-8665U CPU @ 1.90GHz";

CPUID_REGISTERS FromText(const char *Text) {
  CPUID_REGISTERS Registers;
  std::memcpy(&Registers, Text, sizeof(Registers));
  return Registers;
}

}  // namespace

Processor::Processor(FaultLog &Faults) : Faults_(Faults) {
  // Leaf 0: the highest leaf and "GenuineIntel" in EBX, EDX, ECX.
  SetCpuid(0, {0x16, 0x756E6547, 0x6C65746E, 0x49656E69});
  SetCpuid(1, Leaf1);
  SetCpuid(0x80000000, {0x80000008, 0, 0, 0});
  for (UINT32 Part = 0; Part < 3; Part++) {
    // Brand is zero-filled past its text, so each of the three 16-byte slices is defined to its
    // last byte.
    SetCpuid(0x80000002 + Part, FromText(Brand + 16 * Part));
  }
  SetMicrocodeRevision(DefaultMicrocode);
}

void Processor::SetCpuid(UINT32 Leaf, const CPUID_REGISTERS &Registers) { Leaves_[Leaf] = Registers; }

CPUID_REGISTERS Processor::Cpuid(UINT32 Leaf, UINT32 SubLeaf) {
  if (Leaf == 1) {
    Msrs_[MSR_IA32_BIOS_SIGN_ID] = (UINT64)Microcode_ << 32;
  }
  auto Found = Leaves_.find(Leaf);
  return Found == Leaves_.end() ? CPUID_REGISTERS{} : Found->second;
}

void Processor::SetMicrocodeRevision(UINT32 Revision) {
  Microcode_ = Revision;
  Msrs_[MSR_IA32_BIOS_SIGN_ID] = (UINT64)Revision << 32;
}

UINT64 Processor::ReadMsr(UINT32 Index) {
  // A lookup with operator[] would create the entry, and a second read of the same missing MSR
  // would then pass without a fault.
  auto Found = Msrs_.find(Index);
  if (Found == Msrs_.end()) {
    Faults_.Record(FaultArea::Processor, "read of MSR " + std::to_string(Index) + ", which does not exist");
    return 0;
  }
  return Found->second;
}

void Processor::WriteMsr(UINT32 Index, UINT64 Value) { Msrs_[Index] = Value; }

}  // namespace emu

// The driver core's processor access in the hosted build.
extern "C" void EmulatedCpuid(UINT32 Leaf, UINT32 SubLeaf, CPUID_REGISTERS *Registers) {
  *Registers = emu::Machine::Current().Cpu().Cpuid(Leaf, SubLeaf);
}

extern "C" UINT64 EmulatedReadMsr(UINT32 Index) { return emu::Machine::Current().Cpu().ReadMsr(Index); }

extern "C" void EmulatedWriteMsr(UINT32 Index, UINT64 Value) {
  emu::Machine::Current().Cpu().WriteMsr(Index, Value);
}
