/*
 * Supplies the diagnostics program as a native function registered in a firmware volume. A run
 * reads the current machine's graphics mode, records it in the vendor services and reports it on
 * the console if there is one.
 */
#include "emulator/vendor/DiagnosticsApplication.h"

#include <string>

#include "emulator/machine/Machine.h"
#include "emulator/vendor/VendorServices.h"

namespace emu {
namespace {

EFI_STATUS RunDiagnostics(EFI_HANDLE, EFI_SYSTEM_TABLE *SystemTable) {
  Machine &Owner = Machine::Current();
  const GraphicsMode Mode = Owner.Graphics().Current();
  // Recorded before the console check, so a run without a console still counts.
  CurrentVendorServices().Diagnostics.Modes.push_back(Mode);
  std::u16string Line = u"System Diagnostics: all tests passed (";
  // Digits and punctuation are ASCII, so widening each char suffices: 1920 by 1080 gives
  // "1920x1080)".
  for (char C : std::to_string(Mode.Horizontal) + "x" + std::to_string(Mode.Vertical) + ")\r\n") {
    Line += (char16_t)C;
  }
  if (SystemTable != nullptr && SystemTable->ConOut != nullptr) {
    SystemTable->ConOut->OutputString(SystemTable->ConOut, Line.c_str());
  }
  return EFI_SUCCESS;
}

}  // namespace

void AddDiagnosticsApplication(FirmwareVolume &Volume, DiagnosticsImage Image) {
  if (Image == DiagnosticsImage::Absent) {
    return;
  }
  Volume.Add(gDiagnosticsApplicationFileGuid, "SystemDiagnostics", RunDiagnostics);
  if (Image == DiagnosticsImage::LoadError) {
    Volume.SetLoadStatus(gDiagnosticsApplicationFileGuid, EFI_LOAD_ERROR);
  }
}

}  // namespace emu
