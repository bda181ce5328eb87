// Feature byte, build id, born-on date and the installation date of the
// current firmware.
#include "sysinfo/VariableInfoItems.h"

#include "lib/Memory.h"
#include "lib/Pool.h"
#include "lib/Print.h"
#include "lib/Ucs2String.h"
#include "lib/Variable.h"
#include "platform/SetupProtocols.h"
#include "startup/Setup.h"
#include "sysinfo/InfoItems.h"
#include "sysinfo/InfoSplit.h"
#include "sysinfo/InfoText.h"

// The UCS-2 text a variable holds, as a new terminated string: it ends at
// its first NUL or with the variable, whichever comes first.
static CHAR16 *ReadVariableText(const CHAR16 *Name, const EFI_GUID *Guid) {
  VOID *Data = NULL;
  UINTN Size = 0;
  if (EFI_ERROR(VariableReadAlloc(Name, Guid, &Data, &Size))) {
    return NULL;
  }
  UINTN Units = Size / sizeof(CHAR16);
  CHAR16 *Text = (CHAR16 *)PoolAllocZeroed((Units + 1) * sizeof(CHAR16));
  if (Text != NULL) {
    MemMove(Text, Data, Units * sizeof(CHAR16));
  }
  PoolFreeAndClear(&Data);
  return Text;
}

static const UINT32 FeatureByteLineItems[INFO_SPLIT_LINE_COUNT] = {
    INFO_ITEM_FEATURE_BYTE, INFO_ITEM_FEATURE_BYTE + 1, INFO_ITEM_FEATURE_BYTE + 2, INFO_ITEM_FEATURE_BYTE + 3,
    INFO_ITEM_FEATURE_BYTE + 4,
};

// The whole text goes to the first line, then, when the service took it,
// over as many lines as it needs. The split works on the text as read, so
// even a text that fills its 500-byte store without a terminator (250
// characters) is shown whole.
VOID RefreshFeatureByte(INFO_STRING_PROTOCOL *InfoString) {
  CHAR16 *Text = ReadVariableText(u"FactoryConfig", &gFactoryVariableGuid);
  if (Text == NULL) {
    return;
  }
  if (!EFI_ERROR(SetInfoText(InfoString, INFO_ITEM_FEATURE_BYTE, Text))) {
    SplitInfoTextInLines(Text, FeatureByteLineItems);
  }
  PoolFreeAndClear(&Text);
}

VOID RefreshBuildId(INFO_STRING_PROTOCOL *InfoString) {
  CHAR16 *Text = ReadVariableText(u"BuildId", &gFactoryVariableGuid);
  if (Text != NULL) {
    SetInfoText(InfoString, INFO_ITEM_BUILD_ID, Text);
    PoolFreeAndClear(&Text);
  }
}

// ---------------------------------------------------------------------------
#define DATE_TEXT_CHARACTERS 11
#define BORN_ON_DATE_DIGITS 8

static const CHAR16 NoBornOnDate[] = u"00/00/0000";

// Digits YYYYMMDD shown as MM/DD/YYYY.
static VOID FormatBornOnDate(CHAR16 *Text, const CHAR8 *Digits) {
  CHAR8 Year[5] = {Digits[0], Digits[1], Digits[2], Digits[3], '\0'};
  CHAR8 Month[3] = {Digits[4], Digits[5], '\0'};
  CHAR8 Day[3] = {Digits[6], Digits[7], '\0'};
  CHAR8 Date[DATE_TEXT_CHARACTERS];
  FormatAscii(Date, sizeof(Date), "%a/%a/%a", Month, Day, Year);
  AsciiToUcs2(Date, Text, DATE_TEXT_CHARACTERS);
}

// A missing or short BornOnDate shows zeros.
VOID RefreshBornOnDate(INFO_STRING_PROTOCOL *InfoString) {
  CHAR16 *Text = (CHAR16 *)PoolAllocZeroed(DATE_TEXT_CHARACTERS * sizeof(CHAR16));
  if (Text == NULL) {
    return;
  }
  VOID *Digits = NULL;
  UINTN Size = 0;
  if (!EFI_ERROR(VariableReadAlloc(u"BornOnDate", &gBornOnDateVariableGuid, &Digits, &Size)) &&
      Size >= BORN_ON_DATE_DIGITS) {
    FormatBornOnDate(Text, (const CHAR8 *)Digits);
  } else {
    Ucs2Copy(Text, DATE_TEXT_CHARACTERS, NoBornOnDate);
  }
  PoolFreeAndClear(&Digits);
  SetInfoText(InfoString, INFO_ITEM_BORN_ON_DATE, Text);
  PoolFreeAndClear(&Text);
}

// ---------------------------------------------------------------------------
#define BIOS_INSTALL_DATE_ATTRIBUTES \
  (EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS)

// The date of the first boot that found no BiosInstallDate, which then
// keeps it. Only a variable that is not there is created: one that is
// there but cannot be read as a whole EFI_TIME is left alone, and no date
// is shown, rather than a stored date being replaced by today's.
static BOOLEAN ReadInstallDate(EFI_TIME *Time) {
  UINTN Size = sizeof(EFI_TIME);
  EFI_STATUS Status = gRT->GetVariable(u"BiosInstallDate", &gSetupVariableGuid, NULL, &Size, Time);
  if (Status == EFI_NOT_FOUND) {
    return !EFI_ERROR(gRT->GetTime(Time, NULL)) &&
           !EFI_ERROR(gRT->SetVariable(u"BiosInstallDate", &gSetupVariableGuid, BIOS_INSTALL_DATE_ATTRIBUTES,
                                       sizeof(EFI_TIME), Time));
  }
  return !EFI_ERROR(Status) && Size == sizeof(EFI_TIME);
}

VOID RefreshInstallDate(INFO_STRING_PROTOCOL *InfoString) {
  EFI_TIME Time;
  MemZero(&Time, sizeof(Time));
  if (!ReadInstallDate(&Time)) {
    return;
  }
  SetFormattedInfo(InfoString, INFO_ITEM_INSTALL_DATE, DATE_TEXT_CHARACTERS, u"%02d/%02d/%04d", (UINT32)Time.Month,
                   (UINT32)Time.Day, (UINT32)Time.Year);
}
