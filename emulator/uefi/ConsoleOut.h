// The console of the system table: a Simple Text Output protocol of one
// 80 x 25 mode that keeps what is written (as UTF-8) and, when asked,
// echoes it to standard output.
#pragma once

#include <memory>
#include <string>

#include "platform/SimpleTextOut.h"

namespace emu {

class ConsoleOut {
 public:
  static constexpr UINTN kColumns = 80;
  static constexpr UINTN kRows = 25;

  explicit ConsoleOut(bool Echo = false);
  ~ConsoleOut();
  ConsoleOut(const ConsoleOut &) = delete;
  ConsoleOut &operator=(const ConsoleOut &) = delete;

  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Protocol();
  static ConsoleOut *FromProtocol(const EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This);

  // Everything OutputString wrote since the last ClearCapture, CR and LF
  // as given.
  const std::string &Text() const { return Text_; }
  void ClearCapture() { Text_.clear(); }
  UINTN ClearScreenCount() const { return ClearScreens_; }
  void SetEcho(bool Echo) { Echo_ = Echo; }
  const SIMPLE_TEXT_OUTPUT_MODE &Mode() const { return Mode_; }

  // The protocol members.
  EFI_STATUS Reset();
  EFI_STATUS OutputString(const CHAR16 *String);
  EFI_STATUS QueryMode(UINTN ModeNumber, UINTN *Columns, UINTN *Rows) const;
  EFI_STATUS SetMode(UINTN ModeNumber);
  EFI_STATUS SetAttribute(UINTN Attribute);
  EFI_STATUS ClearScreen();
  EFI_STATUS SetCursorPosition(UINTN Column, UINTN Row);
  EFI_STATUS EnableCursor(BOOLEAN Visible);

 private:
  struct ProtocolRecord;
  void Advance(CHAR16 Unit);

  std::unique_ptr<ProtocolRecord> Record_;
  SIMPLE_TEXT_OUTPUT_MODE Mode_{};
  std::string Text_;
  UINTN ClearScreens_ = 0;
  bool Echo_ = false;
};

}  // namespace emu
