/*
 * Converts GUIDs between their binary fields and the registry form, and finds the names of known
 * ones in a fixed table. Parsing runs in two passes: StartsWithGuid checks the shape, then
 * HexField turns the digits at fixed positions into numbers without checking them again.
 * FormatGuid goes the other way, and DescribeGuid tries the table before it falls back on
 * FormatGuid.
 */
#include "emulator/support/Guids.h"

#include "emulator/support/Hex.h"

#include "platform/FormBrowser2.h"
#include "platform/GraphicsOutput.h"
#include "platform/HiiConfigAccess.h"
#include "platform/HiiConfigRouting.h"
#include "platform/HiiDatabase.h"
#include "platform/HiiString.h"
#include "platform/LoadedImage.h"
#include "platform/SetupProtocols.h"
#include "platform/SimpleTextOut.h"
#include "platform/Smbios.h"
#include "platform/SmmCommunication.h"
#include "platform/UefiSpec.h"
#include "platform/VendorProtocols.h"

namespace emu {
namespace {

struct NamedGuid {
  const EFI_GUID *Guid;
  const char *Name;
};

// One symbol gives both the address and the text: NAMED(SetupVariable) becomes
// {&gSetupVariableGuid, "SetupVariable"}, so a name can't drift from its GUID.
#define NAMED(Symbol) {&g##Symbol##Guid, #Symbol}

const NamedGuid NamedGuids[] = {
    NAMED(EfiDevicePathProtocol),
    NAMED(EfiLoadedImageProtocol),
    NAMED(EfiSimpleTextOutProtocol),
    NAMED(EfiGraphicsOutputProtocol),
    NAMED(EfiHiiDatabaseProtocol),
    NAMED(EfiHiiStringProtocol),
    NAMED(EfiHiiConfigRoutingProtocol),
    NAMED(EfiHiiConfigAccessProtocol),
    NAMED(EfiFormBrowser2Protocol),
    NAMED(EfiSmbiosProtocol),
    NAMED(EfiSmmCommunicationProtocol),
    NAMED(EdkiiPiSmmCommunicationRegionTable),
    NAMED(EfiEndOfDxeEventGroup),
    NAMED(EfiGlobalVariable),
    NAMED(SetupFormSetHandleProtocol),
    NAMED(SetupStringLookupProtocol),
    NAMED(UefiDriversFormSet),
    NAMED(AdvancedFormSet),
    NAMED(SecurityFormSet),
    NAMED(MainFormSet),
    NAMED(SetupStringsPackageList),
    NAMED(SetupVariable),
    NAMED(FactoryVariable),
    NAMED(PlatformInfoBlockProtocol),
    NAMED(SecurityStateProtocol),
    NAMED(SystemInfoTriggerProtocol),
    NAMED(QuestionHandlerRegistryProtocol),
    NAMED(PasswordServiceProtocol),
    NAMED(PasswordDialogProtocol),
    NAMED(PasswordPresenceNotifyProtocol),
    NAMED(AudioAlertProtocol),
    NAMED(SetupPopupProtocol),
    NAMED(LocalMediaUpdateProtocol),
    NAMED(ExitActionProtocol),
    NAMED(SetupDefaultsProtocol),
    NAMED(InfoStringProtocol),
};

#undef NAMED

// Offsets of the dashes: the first follows 8 digits, and each later one comes after four more
// digits, so 8 + 1 + 4 = 13, then 18 and 23.
constexpr std::size_t kDashes[] = {8, 13, 18, 23};

bool IsDashAt(std::size_t Index) {
  for (std::size_t Dash : kDashes) {
    if (Index == Dash) {
      return true;
    }
  }
  return false;
}

// The value of Count hex digits from Text[First]; the digits are checked.
UINT64 HexField(std::string_view Text, std::size_t First, std::size_t Count) {
  UINT64 Value = 0;
  for (std::size_t Index = First; Index < First + Count; Index++) {
    // Each digit moves the earlier ones up four bits: "6D3F" goes through 0x6, 0x6D and 0x6D3 to
    // 0x6D3F. An unchecked character would give -1 here and set every bit.
    Value = Value << 4 | (UINT64)HexDigitValue((unsigned char)Text[Index]);
  }
  return Value;
}

// Registry-form groups of Data4: two digits each, with the fourth dash
// between the second and the third.
constexpr std::size_t kData4Digits[] = {19, 21, 24, 26, 28, 30, 32, 34};

}  // namespace

bool StartsWithGuid(std::string_view Text) {
  // Tested first, so that the loop can index all 36 characters.
  if (Text.size() < kGuidTextLength) {
    return false;
  }
  for (std::size_t Index = 0; Index < kGuidTextLength; Index++) {
    const bool Fits = IsDashAt(Index) ? Text[Index] == '-' : HexDigitValue((unsigned char)Text[Index]) >= 0;
    if (!Fits) {
      return false;
    }
  }
  return true;
}

bool ParseGuid(std::string_view Text, EFI_GUID *Guid) {
  // StartsWithGuid accepts trailing text, so the exact length is tested here. Guid is written only
  // after both tests have passed.
  if (Text.size() != kGuidTextLength || !StartsWithGuid(Text)) {
    return false;
  }
  Guid->Data1 = (UINT32)HexField(Text, 0, 8);
  Guid->Data2 = (UINT16)HexField(Text, 9, 4);
  Guid->Data3 = (UINT16)HexField(Text, 14, 4);
  for (std::size_t Byte = 0; Byte < 8; Byte++) {
    // In "09576E91-6D3F-11D2-8E39-00A0C969723B" byte 1 is 0x39 from offset 21, and byte 2 is 0x00
    // from offset 24, past the dash at 23.
    Guid->Data4[Byte] = (UINT8)HexField(Text, kData4Digits[Byte], 2);
  }
  return true;
}

std::string FormatGuid(const EFI_GUID &Guid) {
  std::string Text = HexDigits(Guid.Data1, 8);
  for (const std::string &Group : {HexDigits(Guid.Data2, 4), HexDigits(Guid.Data3, 4)}) {
    Text += '-';
    Text += Group;
  }
  for (std::size_t Byte = 0; Byte < 8; Byte++) {
    // Data4 prints as "-8E39-00A0C969723B", with a dash before bytes 0 and 2 only.
    Text += Byte == 0 || Byte == 2 ? "-" : "";
    Text += HexDigits(Guid.Data4[Byte], 2);
  }
  return Text;
}

// The result points to a string literal, so it stays valid and is not to be freed.
const char *KnownGuidName(const EFI_GUID &Guid) {
  for (const NamedGuid &Entry : NamedGuids) {
    if (GuidEquals(*Entry.Guid, Guid)) {
      return Entry.Name;
    }
  }
  return nullptr;
}

std::string DescribeGuid(const EFI_GUID &Guid) {
  const char *Name = KnownGuidName(Guid);
  return Name != nullptr ? std::string(Name) : FormatGuid(Guid);
}

}  // namespace emu
