#include "emulator/support/Guids.h"

#include <cstdio>
#include <iterator>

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

}  // namespace

std::string FormatGuid(const EFI_GUID &Guid) {
  char Text[37];
  std::snprintf(Text, sizeof(Text), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", Guid.Data1,
                Guid.Data2, Guid.Data3, Guid.Data4[0], Guid.Data4[1], Guid.Data4[2], Guid.Data4[3],
                Guid.Data4[4], Guid.Data4[5], Guid.Data4[6], Guid.Data4[7]);
  return Text;
}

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
