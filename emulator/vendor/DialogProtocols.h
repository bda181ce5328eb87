// The two dialog protocols of the emulated notebook, both drawn through
// the Setup program's one dialog service (DialogService.h); tables in
// platform/VendorProtocols.h.
//
// PasswordDialogProtocol
//   1 ReadPassword(Title, Count, Prompts, Masked, MaxChars, &Length,
//       &Password)  a PasswordEntry dialog of the Count prompts. Typed
//       text: EFI_SUCCESS, *Length its characters (cut to MaxChars) and
//       *Password a new pool buffer with it, or null when nothing was
//       typed; escape: EFI_ABORTED; a failing dialog: its status (both
//       with Length 0 and a null Password). Null out pointers, or prompts
//       missing: EFI_INVALID_PARAMETER.
//   2 ShowLines(Title, Count, Lines, Wait, Button, 0, 0)  a PasswordLines
//       dialog; EFI_SUCCESS, or the dialog's failure.
// SetupPopupProtocol
//   5 ReadString(Title, 0, Lines, 0, MaxChars, &Count, &Text)  a TextEntry
//       dialog of the null-ended line list (each line's Flag kept); as
//       ReadPassword, with Count and Text.
//  11 ShowMessage(Title, 0, Lines, Buttons, 0, ..., &Selection, A, B, ...)
//       a Message dialog of the lines and the null-ended button list;
//       *Selection (when given) receives the answer's button. Escape:
//       EFI_ABORTED; a failing dialog: its status.
// The typed text is copied into pool memory and the presenter's copy is
// wiped. Profile: [protocols] password-dialog, setup-popup. The members
// reach this boot's state through CurrentVendorServices().Dialogs and draw
// through the current machine's dialog service (ProfilePlatform::Dialogs).
#pragma once

#include "emulator/vendor/DialogService.h"
#include "platform/UefiSpec.h"
#include "platform/VendorProtocols.h"

namespace emu {

class DialogProtocols {
 public:
  DialogProtocols();
  DialogProtocols(const DialogProtocols &) = delete;
  DialogProtocols &operator=(const DialogProtocols &) = delete;

  PASSWORD_DIALOG_PROTOCOL *PasswordDialog() { return &PasswordDialog_; }
  SETUP_POPUP_PROTOCOL *SetupPopup() { return &SetupPopup_; }
  // Every text buffer handed out, in order, so that a test can find what
  // became of it in the pool's quarantine.
  const std::vector<const VOID *> &TextBuffers() const { return TextBuffers_; }

 private:
  EFI_STATUS ReadInput(Dialog Shown, UINT16 *Count, CHAR16 **Text);

  static EFI_STATUS EFIAPI ReadPassword(const CHAR16 *Title, UINT8 LineCount, const CHAR16 *const *Prompts,
                                        UINT8 Masked, UINT16 MaxChars, UINT16 *Length, CHAR16 **Password);
  static EFI_STATUS EFIAPI ShowLines(const CHAR16 *Title, UINT8 LineCount, const CHAR16 *const *Lines, UINT8 Wait,
                                     const CHAR16 *const *Button, UINT16 Zero, UINT64 Zero2);
  static EFI_STATUS EFIAPI ReadString(const CHAR16 *Title, UINT64 Zero, SETUP_POPUP_LINE **Lines, UINT64 Zero2,
                                      UINT16 MaxChars, UINT16 *Count, CHAR16 **Text);
  static EFI_STATUS EFIAPI ShowMessage(const CHAR16 *Title, UINT64 Zero, SETUP_POPUP_LINE **Lines,
                                       SETUP_POPUP_BUTTON **Buttons, UINT64 Zero2, UINT8 True1, UINT8 False1,
                                       UINT16 Zero3, UINT64 *Selection, UINT8 OptionA, UINT8 OptionB, UINT8 True2);
  static DialogService &Service();

  PASSWORD_DIALOG_PROTOCOL PasswordDialog_{};
  SETUP_POPUP_PROTOCOL SetupPopup_{};
  std::vector<const VOID *> TextBuffers_;
};

}  // namespace emu
