// Graphics mode choices on the console output handle.
#include "actions/GraphicsModes.h"

#include "lib/DriverBindings.h"
#include "platform/GraphicsOutput.h"

namespace {

// Picks a console graphics mode by querying the resolution of each mode number below MaxMode. Both
// selectors obtain the protocol here and return without effect on NULL, which also covers a
// protocol whose Mode is missing, as they read MaxMode through it.
EFI_GRAPHICS_OUTPUT_PROTOCOL *ConsoleGraphics() {
  EFI_GRAPHICS_OUTPUT_PROTOCOL *Graphics = NULL;
  EFI_STATUS Status = gBS->HandleProtocol(gST->ConsoleOutHandle, (EFI_GUID *)&gEfiGraphicsOutputProtocolGuid,
                                          (VOID **)&Graphics);
  if (EFI_ERROR(Status) || Graphics == NULL || Graphics->Mode == NULL) {
    return NULL;
  }
  return Graphics;
}

// The resolution of Mode; FALSE when the protocol does not answer. The
// mode information goes back to the pool at once.
BOOLEAN QueryResolution(EFI_GRAPHICS_OUTPUT_PROTOCOL *Graphics, UINT32 Mode, UINT32 *Horizontal,
                        UINT32 *Vertical) {
  UINTN InfoSize = 0;
  EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *Info = NULL;
  if (EFI_ERROR(Graphics->QueryMode(Graphics, Mode, &InfoSize, &Info)) || Info == NULL) {
    return FALSE;
  }
  *Horizontal = Info->HorizontalResolution;
  *Vertical = Info->VerticalResolution;
  // QueryMode allocates the information for its caller, so it is freed once both values are copied
  // out.
  gBS->FreePool(Info);
  return TRUE;
}

}  // namespace

VOID SelectLargestGraphicsMode(VOID) {
  EFI_GRAPHICS_OUTPUT_PROTOCOL *Graphics = ConsoleGraphics();
  if (Graphics == NULL) {
    return;
  }
  UINT32 Best = 0;
  UINT32 BestHorizontal = 0;
  UINT32 BestVertical = 0;
  for (UINT32 Mode = 0; Mode < Graphics->Mode->MaxMode; Mode++) {
    UINT32 Horizontal = 0;
    UINT32 Vertical = 0;
    if (!QueryResolution(Graphics, Mode, &Horizontal, &Vertical)) {
      continue;
    }
    // Width decides before height: 1920 x 1080 beats 1600 x 1200 but loses to 1920 x 1200. The
    // strict comparisons keep the lowest mode number among equal resolutions.
    if (Horizontal > BestHorizontal || (Horizontal == BestHorizontal && Vertical > BestVertical)) {
      Best = Mode;
      BestHorizontal = Horizontal;
      BestVertical = Vertical;
    }
  }
  Graphics->SetMode(Graphics, Best);
}

VOID SelectGraphicsMode1024x768(VOID) {
  EFI_GRAPHICS_OUTPUT_PROTOCOL *Graphics = ConsoleGraphics();
  if (Graphics == NULL) {
    return;
  }
  for (UINT32 Mode = 0; Mode < Graphics->Mode->MaxMode; Mode++) {
    UINT32 Horizontal = 0;
    UINT32 Vertical = 0;
    // The query must succeed before the sizes count, and both must match exactly; a larger mode is
    // not taken as a substitute.
    if (QueryResolution(Graphics, Mode, &Horizontal, &Vertical) && Horizontal == 1024 && Vertical == 768) {
      Graphics->SetMode(Graphics, Mode);
      return;
    }
  }
}
