// The processor and the extended CMOS as the driver core reaches them,
// through the access routines of platform/CpuIo.h.
#include <gtest/gtest.h>

#include "platform/CpuIo.h"
#include "tests/emulator/EmulatorFixture.h"

namespace {

using emu_test::EmulatorTest;

class EmuProcessor : public EmulatorTest {};

constexpr UINT32 Revision = 0xF4;

// How the microcode revision reads after each way of asking for it.
TEST_F(EmuProcessor, TheMicrocodeRevisionReadsAsOnTheRealPart) {
  struct SIGN_ID_CASE {
    const char *Name;
    bool WriteZero;
    bool Cpuid;
    UINT64 Expected;
  };
  const SIGN_ID_CASE Cases[] = {
      {"read alone", false, false, (UINT64)Revision << 32},
      {"write 0, CPUID 1, read", true, true, (UINT64)Revision << 32},
      {"write 0, read", true, false, 0},
  };
  for (const SIGN_ID_CASE &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Machine.Cpu().SetMicrocodeRevision(Revision);
    if (Case.WriteZero) {
      AsmWriteMsr64(MSR_IA32_BIOS_SIGN_ID, 0);
    }
    if (Case.Cpuid) {
      CPUID_REGISTERS Registers;
      AsmCpuid(1, &Registers);
      EXPECT_EQ(0x000806ECu, Registers.Eax);
    }
    EXPECT_EQ(Case.Expected, AsmReadMsr64(MSR_IA32_BIOS_SIGN_ID));
  }
}

TEST_F(EmuProcessor, AnUnknownMsrIsAFault) {
  EXPECT_EQ(0u, AsmReadMsr64(0x1234));
  EXPECT_EQ(1u, Machine.Faults().Count(emu::FaultArea::Processor));
  Machine.Faults().Clear();
}

TEST_F(EmuProcessor, ExtendedCmosIsReachedThroughIndexAndDataPorts) {
  IoWrite8(0x72, 0x6B);
  IoWrite8(0x73, 0x5A);
  IoWrite8(0x72, 0x10);
  IoWrite8(0x73, 0x01);
  EXPECT_EQ(0x5A, Machine.Io().ExtendedCmos()[0x6B]);
  IoWrite8(0x72, 0x6B);
  EXPECT_EQ(0x5A, IoRead8(0x73));
  EXPECT_EQ(0xFF, IoRead8(0x80));  // nothing else answers
  EXPECT_EQ(7u, Machine.Io().Log().size());
}

}  // namespace
