/*
 * Emulates a display's Graphics Output protocol as a mode list with a current selection, without a
 * frame buffer. SetModes stores the list and resets the panel through PowerOn; after that, drivers
 * query and switch modes through the static protocol functions, which find their panel from the
 * This pointer. The protocol's mode record and its information block are members of the panel, so
 * a mode change is visible to a driver that holds the table.
 */
#include "emulator/hardware/GraphicsOutput.h"

#include <cstring>

#include "emulator/machine/Machine.h"

namespace emu {

// The protocol table first, so that This leads back to its panel.
struct GraphicsOutput::ProtocolRecord {
  EFI_GRAPHICS_OUTPUT_PROTOCOL Protocol;
  GraphicsOutput *Owner;
};

GraphicsOutput::GraphicsOutput() : Record_(std::make_unique<ProtocolRecord>()) {
  // The table points at ModeRecord_, which in turn points at Info_, both inside this object. The
  // panel must therefore not change address while the table is in use.
  Record_->Protocol = {QueryMode, SetMode, Blt, &ModeRecord_};
  Record_->Owner = this;
  ModeRecord_.Info = &Info_;
  ModeRecord_.SizeOfInfo = sizeof(Info_);
}

// Defined here because unique_ptr needs the complete ProtocolRecord to delete it.
GraphicsOutput::~GraphicsOutput() = default;

void GraphicsOutput::SetModes(std::vector<GraphicsMode> Modes, UINT32 StartMode) {
  Modes_ = std::move(Modes);
  // A start mode past the end falls back to 0: with four modes, 3 is kept and 4 becomes 0.
  StartMode_ = StartMode < Modes_.size() ? StartMode : 0;
  PowerOn();
}

// With an empty list, MaxMode is 0 and the information block is all zeros.
void GraphicsOutput::PowerOn() {
  SetModeCalls_.clear();
  ModeRecord_.MaxMode = (UINT32)Modes_.size();
  ModeRecord_.Mode = StartMode_;
  Info_ = InfoOf(StartMode_);
}

EFI_GRAPHICS_OUTPUT_PROTOCOL *GraphicsOutput::Protocol() { return &Record_->Protocol; }

GraphicsOutput *GraphicsOutput::FromProtocol(EFI_GRAPHICS_OUTPUT_PROTOCOL *This) {
  return This == nullptr ? nullptr : reinterpret_cast<ProtocolRecord *>(This)->Owner;
}

// An unknown mode number gives a zeroed block. Scan lines have no padding, so a 1280 x 800 mode
// has PixelsPerScanLine 1280.
EFI_GRAPHICS_OUTPUT_MODE_INFORMATION GraphicsOutput::InfoOf(UINT32 ModeNumber) const {
  EFI_GRAPHICS_OUTPUT_MODE_INFORMATION Info{};
  if (ModeNumber < Modes_.size()) {
    Info.HorizontalResolution = Modes_[ModeNumber].Horizontal;
    Info.VerticalResolution = Modes_[ModeNumber].Vertical;
    Info.PixelFormat = PixelBlueGreenRedReserved8BitPerColor;
    Info.PixelsPerScanLine = Modes_[ModeNumber].Horizontal;
  }
  return Info;
}

EFI_STATUS EFIAPI GraphicsOutput::QueryMode(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, UINT32 ModeNumber,
                                            UINTN *SizeOfInfo, EFI_GRAPHICS_OUTPUT_MODE_INFORMATION **Info) {
  GraphicsOutput *Panel = FromProtocol(This);
  if (Panel == nullptr || SizeOfInfo == nullptr || Info == nullptr || ModeNumber >= Panel->Modes_.size()) {
    return EFI_INVALID_PARAMETER;
  }
  VOID *Copy = nullptr;
  // sizeof does not evaluate **Info, so the caller's pointer is not followed here. The outputs are
  // set only once the allocation has succeeded.
  EFI_STATUS Status = Machine::Current().Pool().Allocate(EfiBootServicesData, sizeof(**Info), &Copy);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION Mode = Panel->InfoOf(ModeNumber);
  std::memcpy(Copy, &Mode, sizeof(Mode));
  *Info = static_cast<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *>(Copy);
  *SizeOfInfo = sizeof(Mode);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GraphicsOutput::SetMode(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, UINT32 ModeNumber) {
  GraphicsOutput *Panel = FromProtocol(This);
  if (Panel == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Recorded before the range check, so SetModeCalls also lists refused mode numbers.
  Panel->SetModeCalls_.push_back(ModeNumber);
  if (ModeNumber >= Panel->Modes_.size()) {
    return EFI_UNSUPPORTED;
  }
  // The number and the information block change together, so the table describes one mode
  // consistently.
  Panel->ModeRecord_.Mode = ModeNumber;
  Panel->Info_ = Panel->InfoOf(ModeNumber);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GraphicsOutput::Blt(EFI_GRAPHICS_OUTPUT_PROTOCOL *, EFI_GRAPHICS_OUTPUT_BLT_PIXEL *, UINT32, UINTN,
                                      UINTN, UINTN, UINTN, UINTN, UINTN, UINTN) {
  return EFI_UNSUPPORTED;
}

}  // namespace emu
