// SetupDiagnostics.efi: the stand-in for the notebook's diagnostics
// application, stored in the firmware volume under the file name the Setup
// driver launches. It shows that it ran, and in which graphics mode of the
// console, and returns:
//   DIAGNOSTICS RAN <width>x<height>     (or "no-graphics" without GOP)
#include "firmware/apps/Console.h"
#include "platform/GraphicsOutput.h"

extern "C" EFI_STATUS EFIAPI DiagnosticsEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  ConsoleBind(SystemTable);
  EFI_GRAPHICS_OUTPUT_PROTOCOL *Graphics = NULL;
  ConsolePrint(u"DIAGNOSTICS RAN ");
  if (SystemTable->BootServices->HandleProtocol(SystemTable->ConsoleOutHandle, (EFI_GUID *)&gEfiGraphicsOutputProtocolGuid,
                                                (VOID **)&Graphics) == EFI_SUCCESS &&
      Graphics != NULL && Graphics->Mode != NULL && Graphics->Mode->Info != NULL) {
    ConsolePrintDecimal(Graphics->Mode->Info->HorizontalResolution);
    ConsolePrint(u"x");
    ConsolePrintDecimal(Graphics->Mode->Info->VerticalResolution);
  } else {
    ConsolePrint(u"no-graphics");
  }
  ConsoleNewLine();
  return EFI_SUCCESS;
}
