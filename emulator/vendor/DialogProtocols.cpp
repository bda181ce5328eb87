/*
 * Turns calls through the two vendor dialog protocols into Dialog records, has the machine's
 * dialog service show them, and translates each answer into an EFI status and out parameters. The
 * protocol functions are static and get no object pointer, so they find their state through the
 * current machine and its vendor services. ReadPassword and ReadString differ only in the Dialog
 * they build and share ReadInput, while ShowLines and ShowMessage call the service directly.
 */
#include "emulator/vendor/DialogProtocols.h"

#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "emulator/machine/Machine.h"
#include "emulator/profile/ProfilePlatform.h"
#include "emulator/support/Ucs2.h"
#include "emulator/vendor/VendorServices.h"

namespace emu {
namespace {

// Texts of the caller are read no further than this many units.
constexpr std::size_t kMaxLineUnits = 4096;

// A null text reads as empty, so titles, prompts and labels may be left out.
std::u16string TextOf(const CHAR16 *Text) {
  return Text == nullptr ? std::u16string() : std::u16string(Ucs2View(Text, kMaxLineUnits));
}

// For texts whose address is carried as an integer; zero becomes a null pointer and so an empty
// text.
std::u16string TextOf(UINT64 Address) { return TextOf(reinterpret_cast<const CHAR16 *>((UINTN)Address)); }

// Zeroing must come before clear, which only resets the length and leaves the characters in the
// buffer. sodium_memzero is used because the compiler may drop a plain memset of memory that is
// not read again.
void Wipe(std::u16string &Text) {
  sodium_memzero(Text.data(), Text.size() * sizeof(char16_t));
  Text.clear();
}

}  // namespace

DialogProtocols::DialogProtocols() {
  PasswordDialog_.ReadPassword = ReadPassword;
  PasswordDialog_.ShowLines = ShowLines;
  SetupPopup_.ReadString = ReadString;
  SetupPopup_.ShowMessage = ShowMessage;
}

DialogService &DialogProtocols::Service() {
  ProfilePlatform *Platform = Machine::Current().Platform();
  // The dialog service belongs to the profile platform, so without one there is nobody to ask and
  // the process stops.
  if (Platform == nullptr) {
    std::fprintf(stderr, "emulated platform: a dialog protocol was called on a machine without a profile\n");
    std::abort();
  }
  return Platform->Dialogs();
}

// Shows an input dialog and hands the typed text out in pool memory.
EFI_STATUS DialogProtocols::ReadInput(Dialog Shown, UINT16 *Count, CHAR16 **Text) {
  *Count = 0;
  *Text = nullptr;
  DialogAnswer Answer = Service().Show(Shown);
  EFI_STATUS Status = EFI_SUCCESS;
  if (Answer.What == DialogAnswer::Kind::Escape) {
    Status = EFI_ABORTED;
  } else if (Answer.What == DialogAnswer::Kind::Failure) {
    // A failure carrying a status that is no error becomes EFI_DEVICE_ERROR, so the caller can't
    // take it for an empty input.
    Status = EFI_ERROR(Answer.Status) ? Answer.Status : EFI_DEVICE_ERROR;
  } else if (!Answer.Text.empty()) {
    // With MaxChars 8 and ten characters typed, Length is 8 and the buffer takes 18 bytes,
    // terminator included. MaxChars is a UINT16, so the later narrowing of Length loses nothing.
    const std::size_t Length = std::min<std::size_t>(Answer.Text.size(), Shown.MaxChars);
    VOID *Buffer = nullptr;
    Status = Machine::Current().BootServices()->AllocatePool(EfiBootServicesData, (Length + 1) * sizeof(CHAR16), &Buffer);
    // If the allocation fails, its status is returned and the out values keep the zero and null
    // set at the start.
    if (!EFI_ERROR(Status)) {
      std::memcpy(Buffer, Answer.Text.data(), Length * sizeof(CHAR16));
      static_cast<CHAR16 *>(Buffer)[Length] = 0;
      *Text = static_cast<CHAR16 *>(Buffer);
      // Only the address is noted here; this class does not free the buffer.
      TextBuffers_.push_back(Buffer);
      *Count = (UINT16)Length;
    }
  }
  // Success, escape and failure all pass here, so the typed text is wiped even when no buffer
  // could be allocated.
  Wipe(Answer.Text);
  return Status;
}

EFI_STATUS EFIAPI DialogProtocols::ReadPassword(const CHAR16 *Title, UINT8 LineCount, const CHAR16 *const *Prompts,
                                                UINT8 Masked, UINT16 MaxChars, UINT16 *Length, CHAR16 **Password) {
  // Checked before any dialog is shown; a null Prompts is accepted when LineCount is 0.
  if (Length == nullptr || Password == nullptr || (LineCount != 0 && Prompts == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  Dialog Shown;
  Shown.Kind = DialogKind::PasswordEntry;
  Shown.Title = TextOf(Title);
  for (UINT8 Index = 0; Index < LineCount; Index++) {
    // Password prompts carry no popup flag, hence 0.
    Shown.Lines.push_back({TextOf(Prompts[Index]), 0});
  }
  Shown.MaxChars = MaxChars;
  Shown.Masked = Masked != 0;
  return CurrentVendorServices().Dialogs.ReadInput(std::move(Shown), Length, Password);
}

EFI_STATUS EFIAPI DialogProtocols::ShowLines(const CHAR16 *Title, UINT8 LineCount, const CHAR16 *const *Lines,
                                             UINT8 Wait, const CHAR16 *const *Button, UINT16 Zero, UINT64 Zero2) {
  if (LineCount != 0 && Lines == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  Dialog Shown;
  Shown.Kind = DialogKind::PasswordLines;
  Shown.Title = TextOf(Title);
  for (UINT8 Index = 0; Index < LineCount; Index++) {
    Shown.Lines.push_back({TextOf(Lines[Index]), 0});
  }
  if (Button != nullptr) {
    // Only the first element of Button is read; a null one gives a button with an empty label.
    Shown.Buttons.push_back(TextOf(Button[0]));
  }
  const DialogAnswer Answer = Service().Show(Shown);
  // Escape counts as success here, and so does a failure whose status is no error, unlike in
  // ShowMessage.
  return Answer.What == DialogAnswer::Kind::Failure && EFI_ERROR(Answer.Status) ? Answer.Status : EFI_SUCCESS;
}

namespace {

// The lines of a null-ended list, at most a screen's worth.
std::vector<DialogLine> LinesOf(SETUP_POPUP_LINE **Lines) {
  std::vector<DialogLine> Shown;
  // A null list gives no lines.
  for (std::size_t Index = 0; Lines != nullptr && Lines[Index] != nullptr && Index < 64; Index++) {
    Shown.push_back({TextOf(Lines[Index]->Text), Lines[Index]->Flag});
  }
  return Shown;
}

}  // namespace

EFI_STATUS EFIAPI DialogProtocols::ReadString(const CHAR16 *Title, UINT64 Zero, SETUP_POPUP_LINE **Lines,
                                              UINT64 Zero2, UINT16 MaxChars, UINT16 *Count, CHAR16 **Text) {
  if (Count == nullptr || Text == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  Dialog Shown;
  Shown.Kind = DialogKind::TextEntry;
  Shown.Title = TextOf(Title);
  Shown.Lines = LinesOf(Lines);
  Shown.MaxChars = MaxChars;
  return CurrentVendorServices().Dialogs.ReadInput(std::move(Shown), Count, Text);
}

EFI_STATUS EFIAPI DialogProtocols::ShowMessage(const CHAR16 *Title, UINT64 Zero, SETUP_POPUP_LINE **Lines,
                                               SETUP_POPUP_BUTTON **Buttons, UINT64 Zero2, UINT8 True1,
                                               UINT8 False1, UINT16 Zero3, UINT64 *Selection, UINT8 OptionA,
                                               UINT8 OptionB, UINT8 True2) {
  Dialog Shown;
  Shown.Kind = DialogKind::Message;
  Shown.Title = TextOf(Title);
  Shown.Lines = LinesOf(Lines);
  // Likewise a null list means no buttons, and at most eight are taken.
  for (std::size_t Index = 0; Buttons != nullptr && Buttons[Index] != nullptr && Index < 8; Index++) {
    Shown.Buttons.push_back(TextOf(Buttons[Index]->Text));
  }
  const DialogAnswer Answer = Service().Show(Shown);
  if (Answer.What == DialogAnswer::Kind::Escape) {
    return EFI_ABORTED;
  }
  if (Answer.What == DialogAnswer::Kind::Failure) {
    return EFI_ERROR(Answer.Status) ? Answer.Status : EFI_DEVICE_ERROR;
  }
  // Reached only for a confirmed dialog, so escape and failure leave the caller's *Selection
  // unchanged.
  if (Selection != nullptr) {
    *Selection = Answer.Selection;
  }
  return EFI_SUCCESS;
}

}  // namespace emu
