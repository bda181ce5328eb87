// Processor and chipset access: CPUID, model-specific registers and I/O
// ports. The real image executes the instructions; the hosted build routes
// each access to the emulated machine, which implements the Emulated*
// functions below.
#pragma once

#include "UefiBaseType.h"

// Offers one set of inline accessors whose bodies SETUP_HOSTED selects at build time: forwards to
// the Emulated* functions, or single inline-assembly instructions. Callers compile unchanged
// against either, so both branches must keep the same signatures.
#define MSR_IA32_BIOS_SIGN_ID 0x0000008B

struct CPUID_REGISTERS {
  UINT32 Eax;
  UINT32 Ebx;
  UINT32 Ecx;
  UINT32 Edx;
};

#if defined(SETUP_HOSTED)

extern "C" void EmulatedCpuid(UINT32 Leaf, UINT32 SubLeaf, CPUID_REGISTERS *Registers);
extern "C" UINT64 EmulatedReadMsr(UINT32 Index);
extern "C" void EmulatedWriteMsr(UINT32 Index, UINT64 Value);
extern "C" UINT8 EmulatedIoRead8(UINT16 Port);
extern "C" void EmulatedIoWrite8(UINT16 Port, UINT8 Value);

inline void AsmCpuid(UINT32 Leaf, CPUID_REGISTERS *Registers) { EmulatedCpuid(Leaf, 0, Registers); }
inline UINT64 AsmReadMsr64(UINT32 Index) { return EmulatedReadMsr(Index); }
inline void AsmWriteMsr64(UINT32 Index, UINT64 Value) { EmulatedWriteMsr(Index, Value); }
inline UINT8 IoRead8(UINT16 Port) { return EmulatedIoRead8(Port); }
inline void IoWrite8(UINT16 Port, UINT8 Value) { EmulatedIoWrite8(Port, Value); }

#else

// CPUID reads ECX as the sub-leaf on some leaves, so it is set to 0 here, matching the hosted
// branch.
inline void AsmCpuid(UINT32 Leaf, CPUID_REGISTERS *Registers) {
  __asm__ volatile("cpuid"
                   : "=a"(Registers->Eax), "=b"(Registers->Ebx), "=c"(Registers->Ecx),
                     "=d"(Registers->Edx)
                   : "a"(Leaf), "c"(0));
}

inline UINT64 AsmReadMsr64(UINT32 Index) {
  UINT32 Low;
  UINT32 High;
  __asm__ volatile("rdmsr" : "=a"(Low), "=d"(High) : "c"(Index));
  // RDMSR returns its halves in EDX:EAX. The cast must precede the shift, as shifting a 32-bit
  // value by 32 is undefined; High 1 and Low 2 give 0x100000002.
  return ((UINT64)High << 32) | Low;
}

inline void AsmWriteMsr64(UINT32 Index, UINT64 Value) {
  __asm__ volatile("wrmsr" : : "c"(Index), "a"((UINT32)Value), "d"((UINT32)(Value >> 32)));
}

inline UINT8 IoRead8(UINT16 Port) {
  UINT8 Value;
  // The N constraint allows an immediate operand for constant ports up to 255; other ports go
  // through DX.
  __asm__ volatile("inb %w1, %b0" : "=a"(Value) : "Nd"(Port));
  return Value;
}

inline void IoWrite8(UINT16 Port, UINT8 Value) {
  __asm__ volatile("outb %b0, %w1" : : "a"(Value), "Nd"(Port));
}

#endif
