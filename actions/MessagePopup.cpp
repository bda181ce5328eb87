// The popup service slot and the message box.
#include "actions/Popups.h"

#include "lib/HiiStrings.h"
#include "lib/Pool.h"
#include "lib/Protocol.h"
#include "startup/Setup.h"

// Builds a one-button message box from string ids and has the platform's popup service show it.
// ShowMessagePopup gets the service through LocateSetupPopup, allocates a line list and a button
// list, lets FillLines and FillButton attach records and texts, and frees the lot once the service
// returns. Nothing here writes the null that ends a list, so both lists must come zeroed from
// AllocIntoEmptySlot.
MODULE_STATE static SETUP_POPUP_PROTOCOL *SetupPopup;

EFI_STATUS LocateSetupPopup(SETUP_POPUP_PROTOCOL **Popup) {
  // Whatever the lookup's failure status, the caller sees EFI_NOT_FOUND.
  const EFI_STATUS Status = BindProtocolInterface(&gSetupPopupProtocolGuid, &SetupPopup);
  *Popup = SetupPopup;
  return EFI_ERROR(Status) ? EFI_NOT_FOUND : EFI_SUCCESS;
}

namespace {

// Frees every line of a null-ended list with its text, then the list.
VOID FreeLineList(SETUP_POPUP_LINE **Lines) {
  if (Lines == NULL) {
    return;
  }
  for (UINTN Index = 0; Lines[Index] != NULL; Index++) {
    // The record keeps its text as a 64-bit integer, so it is cast back to a pointer and freed
    // before the record that holds it.
    CHAR16 *Text = (CHAR16 *)(UINTN)Lines[Index]->Text;
    PoolFreeAndClear(&Text);
    PoolFreeAndClear(&Lines[Index]);
  }
  PoolFreeAndClear(&Lines);
}

VOID FreeButtonList(SETUP_POPUP_BUTTON **Buttons) {
  if (Buttons == NULL) {
    return;
  }
  // Slot 0 is the only one FillButton fills; it is still null when filling failed or never ran.
  if (Buttons[0] != NULL) {
    CHAR16 *Text = (CHAR16 *)(UINTN)Buttons[0]->Text;
    PoolFreeAndClear(&Text);
    PoolFreeAndClear(&Buttons[0]);
  }
  PoolFreeAndClear(&Buttons);
}

// Appends one record per line id with its text; a missing text ends the
// list there (the box shows the lines before it).
EFI_STATUS FillLines(SETUP_POPUP_LINE **Lines, UINTN LineCount, VA_LIST Ids) {
  for (UINTN Index = 0; Index < LineCount; Index++) {
    // A UINT16 passed through the ellipsis is promoted to int and has to be read back as one.
    const UINT16 Id = (UINT16)VA_ARG(Ids, int);
    SETUP_POPUP_LINE *Line = (SETUP_POPUP_LINE *)PoolAllocZeroed(sizeof(SETUP_POPUP_LINE));
    if (Line == NULL) {
      return EFI_OUT_OF_RESOURCES;
    }
    CHAR16 *Text = FetchSetupString(Id);
    if (Text == NULL) {
      PoolFreeAndClear(&Line);
      // With three ids and no text for the second, only Lines[0] is set and the third id is never
      // fetched.
      return EFI_SUCCESS;
    }
    Line->Text = (UINT64)(UINTN)Text;
    Lines[Index] = Line;
  }
  return EFI_SUCCESS;
}

// One button with ButtonId's text and Value 0.
EFI_STATUS FillButton(SETUP_POPUP_BUTTON **Buttons, UINT16 ButtonId) {
  SETUP_POPUP_BUTTON *Button = (SETUP_POPUP_BUTTON *)PoolAllocZeroed(sizeof(SETUP_POPUP_BUTTON));
  if (Button == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  // Unlike a missing line, a missing button text is an error, which keeps the box from being
  // shown.
  CHAR16 *Text = FetchSetupString(ButtonId);
  if (Text == NULL) {
    PoolFreeAndClear(&Button);
    return EFI_NOT_FOUND;
  }
  Button->Text = (UINT64)(UINTN)Text;
  Button->Value = 0;
  Buttons[0] = Button;
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS ShowMessagePopup(UINT16 TitleId, BOOLEAN OptionA, BOOLEAN OptionB, UINT16 ButtonId, UINTN LineCount,
                            ...) {
  if (LineCount == 0) {
    return EFI_INVALID_PARAMETER;
  }
  SETUP_POPUP_PROTOCOL *Popup = NULL;
  if (EFI_ERROR(LocateSetupPopup(&Popup))) {
    return EFI_NOT_FOUND;
  }
  SETUP_POPUP_LINE **Lines = NULL;
  SETUP_POPUP_BUTTON **Buttons = NULL;
  // One slot more than the entries is reserved for the ending null: three lines take four
  // pointers.
  if (EFI_ERROR(AllocIntoEmptySlot(&Lines, (LineCount + 1) * sizeof(*Lines))) ||
      EFI_ERROR(AllocIntoEmptySlot(&Buttons, 2 * sizeof(*Buttons)))) {
    PoolFreeAndClear(&Lines);
    PoolFreeAndClear(&Buttons);
    return EFI_OUT_OF_RESOURCES;
  }
  CHAR16 *Title = FetchSetupString(TitleId);  // a missing title is shown as none

  VA_LIST Ids;
  VA_START(Ids, LineCount);
  EFI_STATUS Status = FillLines(Lines, LineCount, Ids);
  VA_END(Ids);
  if (!EFI_ERROR(Status)) {
    Status = FillButton(Buttons, ButtonId);
  }
  if (!EFI_ERROR(Status)) {
    UINT64 Selection = 0;
    Status = Popup->ShowMessage(Title, 0, Lines, Buttons, 0, TRUE, FALSE, 0, &Selection, OptionA, OptionB, TRUE);
  }
  // Lists and texts have to outlive ShowMessage, and this cleanup also takes lists left partly
  // filled by a failure.
  FreeLineList(Lines);
  FreeButtonList(Buttons);
  PoolFreeAndClear(&Title);
  return Status;
}
