// The microcode revision of the running processor, read from its signature
// register the way PlatformSupport[7] selects.
#include "lib/Memory.h"
#include "lib/Print.h"
#include "platform/CpuIo.h"
#include "platform/SetupProtocols.h"
#include "startup/Setup.h"
#include "sysinfo/RefreshState.h"

#define PLATFORM_SUPPORT_SIZE 39
#define PLATFORM_SUPPORT_MICROCODE_BYTE 7

// With the byte set, the register is cleared and CPUID leaf 1 loads the
// revision into its high half, which alone is shown; otherwise the
// register is shown whole as it stands.
BOOLEAN FormatMicrocodeRevision(CHAR16 *Buffer) {
  UINT8 PlatformSupport[PLATFORM_SUPPORT_SIZE];
  MemZero(PlatformSupport, sizeof(PlatformSupport));
  UINTN Size = sizeof(PlatformSupport);
  if (EFI_ERROR(gRT->GetVariable(u"PlatformSupport", &gSetupVariableGuid, NULL, &Size, PlatformSupport))) {
    return FALSE;
  }
  UINT64 Revision;
  UINTN Digits;
  if (PlatformSupport[PLATFORM_SUPPORT_MICROCODE_BYTE] != 0) {
    AsmWriteMsr64(MSR_IA32_BIOS_SIGN_ID, 0);
    CPUID_REGISTERS Registers;
    AsmCpuid(1, &Registers);
    Revision = AsmReadMsr64(MSR_IA32_BIOS_SIGN_ID) >> 32;
    Digits = 8;
  } else {
    Revision = AsmReadMsr64(MSR_IA32_BIOS_SIGN_ID);
    Digits = 16;
  }
  ValueToUcs2(Buffer, MICROCODE_TEXT_CHARACTERS * sizeof(CHAR16), VALUE_HEX, (INT64)Revision, Digits);
  return TRUE;
}
