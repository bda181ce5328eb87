/*
 * Fills a buffer with random bytes from the firmware's generator or, when that is absent or fails,
 * from the processor. The processor path checks for the instruction first, then draws 64 bits at a
 * time and retries each draw a limited number of times.
 */
#include "firmware/companion/CompanionRandom.h"

namespace {

// EFI_RNG_PROTOCOL (UEFI 2.9, section 37.5); GetRNG with no algorithm
// takes the firmware's default one.
constexpr EFI_GUID RngProtocolGuid = {0x3152BCA5, 0xEADE, 0x433D, {0x86, 0x2E, 0xC0, 0x1C, 0xDC, 0x29, 0x1F, 0x44}};

struct EFI_RNG_PROTOCOL {
  EFI_STATUS(EFIAPI *GetInfo)(EFI_RNG_PROTOCOL *This, UINTN *ListSize, EFI_GUID *List);
  EFI_STATUS(EFIAPI *GetRNG)(EFI_RNG_PROTOCOL *This, const EFI_GUID *Algorithm, UINTN Length, UINT8 *Value);
};

constexpr unsigned RdrandRetries = 10;  // Intel's guidance for a transient underflow

// CPUID leaf 1 reports RDRAND in ECX bit 30. Executing the instruction on a processor without it
// raises an invalid-opcode fault, so this test must come first.
BOOLEAN HasRdrand() {
  UINT32 Eax = 1, Ebx = 0, Ecx = 0, Edx = 0;
  __asm__ volatile("cpuid" : "+a"(Eax), "=b"(Ebx), "=c"(Ecx), "=d"(Edx) : "c"(0));
  return (Ecx & (1u << 30)) != 0;
}

BOOLEAN Rdrand64(UINT64 *Value) {
  for (unsigned Try = 0; Try < RdrandRetries; Try++) {
    UINT8 Ok = 0;
    // The carry flag is set when the value is valid. SETC sits in the same asm block so that no
    // other instruction can change the flag in between.
    __asm__ volatile("rdrand %0; setc %1" : "=r"(*Value), "=qm"(Ok) : : "cc");
    if (Ok != 0) {
      return TRUE;
    }
  }
  return FALSE;
}

EFI_STATUS FromRdrand(UINT8 *Bytes, UINTN Size) {
  if (!HasRdrand()) {
    return EFI_NOT_READY;
  }
  // Each draw gives eight bytes, lowest first, and the inner bound cuts the last one: a Size of 20
  // takes three draws and uses four bytes of the third. On failure the bytes already written stay,
  // so a caller must discard the buffer.
  for (UINTN Offset = 0; Offset < Size; Offset += 8) {
    UINT64 Value = 0;
    if (!Rdrand64(&Value)) {
      return EFI_NOT_READY;
    }
    for (UINTN Byte = 0; Byte < 8 && Offset + Byte < Size; Byte++) {
      Bytes[Offset + Byte] = (UINT8)(Value >> (8 * Byte));
    }
  }
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS CompanionRandomBytes(EFI_BOOT_SERVICES *BootServices, UINT8 *Bytes, UINTN Size) {
  EFI_RNG_PROTOCOL *Rng = NULL;
  if (BootServices->LocateProtocol((EFI_GUID *)&RngProtocolGuid, NULL, (VOID **)&Rng) == EFI_SUCCESS && Rng != NULL &&
      Rng->GetRNG(Rng, NULL, Size, Bytes) == EFI_SUCCESS) {
    return EFI_SUCCESS;
  }
  return FromRdrand(Bytes, Size);
}
