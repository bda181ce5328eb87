// The notebook panel's Graphics Output protocol: the list of modes that
// the profile gives, the current one, and every SetMode asked for.
//
//   GraphicsOutput &Panel = Machine.Graphics();
//   Panel.SetModes({{1920, 1080}, {1280, 800}, {1024, 768}, {800, 600}}, 2);
//   Panel.CurrentMode(); Panel.Resolution(Panel.CurrentMode()); Panel.SetModeCalls();
//
// The modes are the machine's own and last across reboots; at every power
// on the mode goes back to the start mode, and the machine installs the
// protocol on the console output handle when there is at least one mode.
// QueryMode gives a pool copy of the mode's information (the caller frees
// it); a mode number at or past MaxMode gives EFI_INVALID_PARAMETER to
// QueryMode and EFI_UNSUPPORTED to SetMode, a null argument
// EFI_INVALID_PARAMETER. Blt is EFI_UNSUPPORTED: nothing is drawn.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "platform/GraphicsOutput.h"

namespace emu {

struct GraphicsMode {
  UINT32 Horizontal = 0;
  UINT32 Vertical = 0;
};

class GraphicsOutput {
 public:
  GraphicsOutput();
  ~GraphicsOutput();
  GraphicsOutput(const GraphicsOutput &) = delete;
  GraphicsOutput &operator=(const GraphicsOutput &) = delete;

  // StartMode must be below the number of modes (when there is one).
  void SetModes(std::vector<GraphicsMode> Modes, UINT32 StartMode);
  bool HasModes() const { return !Modes_.empty(); }
  const std::vector<GraphicsMode> &Modes() const { return Modes_; }
  UINT32 CurrentMode() const { return ModeRecord_.Mode; }
  GraphicsMode Current() const { return Modes_.empty() ? GraphicsMode{} : Modes_[ModeRecord_.Mode]; }
  const std::vector<UINT32> &SetModeCalls() const { return SetModeCalls_; }

  // Back to the start mode, the calls forgotten: the machine's power-on.
  void PowerOn();

  EFI_GRAPHICS_OUTPUT_PROTOCOL *Protocol();

 private:
  struct ProtocolRecord;
  static GraphicsOutput *FromProtocol(EFI_GRAPHICS_OUTPUT_PROTOCOL *This);
  static EFI_STATUS EFIAPI QueryMode(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, UINT32 ModeNumber, UINTN *SizeOfInfo,
                                     EFI_GRAPHICS_OUTPUT_MODE_INFORMATION **Info);
  static EFI_STATUS EFIAPI SetMode(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, UINT32 ModeNumber);
  static EFI_STATUS EFIAPI Blt(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, EFI_GRAPHICS_OUTPUT_BLT_PIXEL *BltBuffer,
                               UINT32 BltOperation, UINTN SourceX, UINTN SourceY, UINTN DestinationX,
                               UINTN DestinationY, UINTN Width, UINTN Height, UINTN Delta);
  EFI_GRAPHICS_OUTPUT_MODE_INFORMATION InfoOf(UINT32 ModeNumber) const;

  std::vector<GraphicsMode> Modes_;
  UINT32 StartMode_ = 0;
  std::vector<UINT32> SetModeCalls_;
  EFI_GRAPHICS_OUTPUT_MODE_INFORMATION Info_{};
  EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE ModeRecord_{};
  std::unique_ptr<ProtocolRecord> Record_;
};

}  // namespace emu
