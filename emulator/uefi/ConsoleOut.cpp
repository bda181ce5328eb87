/*
 * Presents a console object to UEFI callers as a table of plain function pointers. A call enters a
 * thunk, which recovers the ConsoleOut from This and forwards to the member of the same name;
 * TestString is answered in the thunk itself. The members share Mode_, which the table also points
 * to, so a caller sees cursor and attribute changes without a further call. Written text is
 * captured as a running stream: cursor moves and screen clears change Mode_ but do not edit it.
 */
#include "emulator/uefi/ConsoleOut.h"

#include <algorithm>
#include <cstddef>
#include <iostream>

#include "emulator/support/Ucs2.h"

namespace emu {

// The protocol table first, then the way back to its console: the members
// find their console through This.
struct ConsoleOut::ProtocolRecord {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL Protocol;
  ConsoleOut *Owner;
};

namespace {

ConsoleOut *Owner(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This) { return ConsoleOut::FromProtocol(This); }

// The BOOLEAN has no effect: both values give the same reset.
EFI_STATUS EFIAPI ResetThunk(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN) {
  return Owner(This) != nullptr ? Owner(This)->Reset() : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI OutputStringThunk(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, const CHAR16 *String) {
  return Owner(This) != nullptr ? Owner(This)->OutputString(String) : EFI_INVALID_PARAMETER;
}
// Passes for every non-null string, since no character is examined.
EFI_STATUS EFIAPI TestStringThunk(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, const CHAR16 *String) {
  return Owner(This) != nullptr && String != nullptr ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI QueryModeThunk(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN ModeNumber, UINTN *Columns,
                                 UINTN *Rows) {
  return Owner(This) != nullptr ? Owner(This)->QueryMode(ModeNumber, Columns, Rows) : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI SetModeThunk(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN ModeNumber) {
  return Owner(This) != nullptr ? Owner(This)->SetMode(ModeNumber) : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI SetAttributeThunk(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Attribute) {
  return Owner(This) != nullptr ? Owner(This)->SetAttribute(Attribute) : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI ClearScreenThunk(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This) {
  return Owner(This) != nullptr ? Owner(This)->ClearScreen() : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI SetCursorPositionThunk(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Column, UINTN Row) {
  return Owner(This) != nullptr ? Owner(This)->SetCursorPosition(Column, Row) : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI EnableCursorThunk(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN Visible) {
  return Owner(This) != nullptr ? Owner(This)->EnableCursor(Visible) : EFI_INVALID_PARAMETER;
}

}  // namespace

// The initializer is positional, so the thunks must stay in the order of the protocol's members.
// The table keeps the addresses of this object and its Mode_, which is why the class cannot be
// copied.
ConsoleOut::ConsoleOut(bool Echo) : Record_(std::make_unique<ProtocolRecord>()), Echo_(Echo) {
  Record_->Protocol = {ResetThunk,        OutputStringThunk, TestStringThunk,
                       QueryModeThunk,    SetModeThunk,      SetAttributeThunk,
                       ClearScreenThunk,  SetCursorPositionThunk, EnableCursorThunk,
                       &Mode_};
  Record_->Owner = this;
  // A count, not an index: with 1, mode number 0 is accepted and 1 gives EFI_UNSUPPORTED.
  Mode_.MaxMode = 1;
  Mode_.Mode = 0;
  Mode_.Attribute = 0x07;  // light grey on black
  Mode_.CursorVisible = TRUE;
}

// Defaulted here because unique_ptr needs the complete ProtocolRecord to delete it, and the header
// merely declares that type.
ConsoleOut::~ConsoleOut() = default;

EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConsoleOut::Protocol() { return &Record_->Protocol; }

ConsoleOut *ConsoleOut::FromProtocol(const EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This) {
  if (This == nullptr) {
    return nullptr;
  }
  // The cast holds while the table sits at offset 0 of its record. This must also be the table
  // inside that record: behind a copy made elsewhere there is no Owner to read.
  static_assert(offsetof(ProtocolRecord, Protocol) == 0);
  return reinterpret_cast<const ProtocolRecord *>(This)->Owner;
}

EFI_STATUS ConsoleOut::Reset() { return ClearScreen(); }

// Tracks the cursor, one column per UCS-2 unit. From column 79 a printed unit makes 80, which
// wraps to column 0 of the next row; on row 24 the row stays 24, as nothing scrolls. LF keeps the
// column, so a new line needs CR as well, and a backspace at column 0 stays there.
void ConsoleOut::Advance(CHAR16 Unit) {
  switch (Unit) {
    case u'\r':
      Mode_.CursorColumn = 0;
      return;
    case u'\n':
      Mode_.CursorRow = std::min<INT32>(Mode_.CursorRow + 1, (INT32)kRows - 1);
      return;
    case u'\b':
      Mode_.CursorColumn = std::max<INT32>(Mode_.CursorColumn - 1, 0);
      return;
    default:
      if (++Mode_.CursorColumn == (INT32)kColumns) {
        Mode_.CursorColumn = 0;
        Mode_.CursorRow = std::min<INT32>(Mode_.CursorRow + 1, (INT32)kRows - 1);
      }
  }
}

EFI_STATUS ConsoleOut::OutputString(const CHAR16 *String) {
  if (String == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  std::u16string_view Units = Ucs2View(String);
  // Runs on the units before conversion, because one unit can become several UTF-8 bytes and would
  // then move the cursor too far.
  for (CHAR16 Unit : Units) {
    Advance(Unit);
  }
  std::string Utf8 = Utf8FromUcs2(Units);
  Text_ += Utf8;
  if (Echo_) {
    std::cout << Utf8 << std::flush;
  }
  return EFI_SUCCESS;
}

EFI_STATUS ConsoleOut::QueryMode(UINTN ModeNumber, UINTN *Columns, UINTN *Rows) const {
  if (Columns == nullptr || Rows == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (ModeNumber >= (UINTN)Mode_.MaxMode) {
    return EFI_UNSUPPORTED;
  }
  *Columns = kColumns;
  *Rows = kRows;
  return EFI_SUCCESS;
}

EFI_STATUS ConsoleOut::SetMode(UINTN ModeNumber) {
  if (ModeNumber >= (UINTN)Mode_.MaxMode) {
    return EFI_UNSUPPORTED;
  }
  Mode_.Mode = (INT32)ModeNumber;
  // Goes through ClearScreen, as Reset does, so a mode change homes the cursor and raises
  // ClearScreenCount.
  return ClearScreen();
}

EFI_STATUS ConsoleOut::SetAttribute(UINTN Attribute) {
  // 0x7F is still taken; 0x80 is refused and the old attribute stays.
  if (Attribute > 0x7F) {
    return EFI_UNSUPPORTED;
  }
  Mode_.Attribute = (INT32)Attribute;
  return EFI_SUCCESS;
}

EFI_STATUS ConsoleOut::ClearScreen() {
  ClearScreens_++;
  Mode_.CursorColumn = 0;
  Mode_.CursorRow = 0;
  return EFI_SUCCESS;
}

EFI_STATUS ConsoleOut::SetCursorPosition(UINTN Column, UINTN Row) {
  if (Column >= kColumns || Row >= kRows) {
    return EFI_UNSUPPORTED;
  }
  Mode_.CursorColumn = (INT32)Column;
  Mode_.CursorRow = (INT32)Row;
  return EFI_SUCCESS;
}

EFI_STATUS ConsoleOut::EnableCursor(BOOLEAN Visible) {
  Mode_.CursorVisible = Visible;
  return EFI_SUCCESS;
}

}  // namespace emu
