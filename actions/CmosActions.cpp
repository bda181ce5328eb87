// CMOS actions: the handlers that leave Fast Boot and option ROM notes for
// the next boot in extended CMOS.
#include "actions/ColdRestart.h"
#include "actions/ExtendedCmos.h"
#include "actions/QuestionHandlers.h"
#include "lib/BrowserData.h"
#include "lib/Protocol.h"
#include "platform/SetupProtocols.h"
#include "platform/VendorProtocols.h"

namespace {

constexpr EFI_QUESTION_ID OptionRomPolicyQuestions[] = {QUESTION_ID_OPTION_ROM_POLICY};
constexpr EFI_QUESTION_ID FastBootQuestions[] = {QUESTION_ID_FAST_BOOT};
constexpr EFI_QUESTION_ID OptionRomManagementQuestions[] = {QUESTION_ID_OPTION_ROM_MANAGEMENT};

// KQ_BootOptions: byte 2 is the Fast Boot checkbox.
constexpr UINTN BootOptionsSize = 6;
constexpr UINTN BootOptionsFastBoot = 2;

// The option ROM notes, in the order they are written.
struct CMOS_NOTE {
  UINT8 Register;
  UINT8 Value;
};
constexpr CMOS_NOTE OptionRomNotes[] = {
    {EXTENDED_CMOS_OPTION_ROM_B, 0x0D},
    {EXTENDED_CMOS_OPTION_ROM_A, 0x00},
    {EXTENDED_CMOS_OPTION_ROM_C, 0x00},
};

VOID SetFastBootNote(BOOLEAN On) {
  UINT8 Value = ReadExtendedCmos(EXTENDED_CMOS_FAST_BOOT);
  Value = On ? (UINT8)(Value | EXTENDED_CMOS_FAST_BOOT_BIT) : (UINT8)(Value & ~EXTENDED_CMOS_FAST_BOOT_BIT);
  WriteExtendedCmos(EXTENDED_CMOS_FAST_BOOT, Value);
}

}  // namespace

EFI_STATUS EFIAPI OptionRomPolicyAction(SETUP_CALLBACK_CONTEXT *Context) {
  if (!HandlerServes(Context, OptionRomPolicyQuestions)) {
    return EFI_INVALID_PARAMETER;
  }
  SetFastBootNote(FALSE);
  return EFI_SUCCESS;
}

// The browser's current value counts, saved or not, so the note follows
// the checkbox as the user leaves it.
EFI_STATUS EFIAPI FastBootAction(SETUP_CALLBACK_CONTEXT *Context) {
  if (!HandlerServes(Context, FastBootQuestions)) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8 BootOptions[BootOptionsSize] = {};
  if (!GetBrowserBlock(&gSetupVariableGuid, u"KQ_BootOptions", sizeof(BootOptions), BootOptions)) {
    return EFI_NOT_FOUND;
  }
  SetFastBootNote(BootOptions[BootOptionsFastBoot] == 1 ? TRUE : FALSE);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI OptionRomManagementAction(SETUP_CALLBACK_CONTEXT *Context) {
  if (!HandlerServes(Context, OptionRomManagementQuestions)) {
    return EFI_INVALID_PARAMETER;
  }
  EXIT_ACTION_PROTOCOL *Exit = (EXIT_ACTION_PROTOCOL *)LocateInterface(&gExitActionProtocolGuid);
  if (Exit == NULL || (UINT8)Exit->OptionRomManagement() == 0) {
    return EFI_SUCCESS;
  }
  for (UINTN Index = 0; Index < ARRAY_COUNT(OptionRomNotes); Index++) {
    WriteExtendedCmos(OptionRomNotes[Index].Register, OptionRomNotes[Index].Value);
  }
  ColdRestart();
  return EFI_SUCCESS;
}
