// The probe's report of the Setup stores and information strings.
#include "firmware/apps/ProbeSetupState.h"

#include "firmware/apps/Console.h"
#include "firmware/companion/SetupFormStores.h"
#include "platform/HiiString.h"
#include "platform/SetupProtocols.h"

// Two separate console reports that share no state, so neither needs the other to run first. The
// first loads the form stores and asks the runtime services for the size of each store's variable,
// counting those that exist for its closing line. The second goes from an item id to a string
// handle and id, and from these to the text.
#define NAME_MAX 128
#define TEXT_MAX 256

void ProbeStoreVariables(EFI_SYSTEM_TABLE *SystemTable) {
  SETUP_FORM_STORES Stores;
  const EFI_STATUS Status = ReadSetupFormStores(SystemTable->BootServices, &Stores);
  if (Status != EFI_SUCCESS) {
    ConsolePrint(u"PROBE FAIL STORES ");
    ConsolePrintHex(Status);
    ConsoleNewLine();
    return;
  }
  UINTN WithVariable = 0;
  for (UINTN Index = 0; Index < Stores.Defaults.StoreCount; Index++) {
    const FORM_DEFAULTS_STORE &Store = Stores.Defaults.Stores[Index];
    CHAR16 Name[NAME_MAX + 1];
    FormStoreWideName(Store, Name, ARRAY_COUNT(Name));
    UINTN Size = 0;
    // With a size of 0 and no buffer, GetVariable copies nothing: a variable that exists answers
    // EFI_BUFFER_TOO_SMALL and leaves its length in Size. Every other status, not just a missing
    // variable, is shown as NONE.
    const EFI_STATUS Probe = SystemTable->RuntimeServices->GetVariable(Name, &Store.Guid, NULL, &Size, NULL);
    ConsolePrint(u"STORE ");
    ConsolePrint(Name);
    ConsolePrint(u" ");
    ConsolePrintDecimal(Store.Size);
    ConsolePrint(u" ");
    if (Probe == EFI_BUFFER_TOO_SMALL) {
      ConsolePrintDecimal(Size);
      WithVariable++;
    } else {
      ConsolePrint(u"NONE");
    }
    ConsoleNewLine();
  }
  ConsolePrint(u"STORES ");
  ConsolePrintDecimal(Stores.Defaults.StoreCount);
  ConsolePrint(u" ");
  ConsolePrintDecimal(WithVariable);
  ConsoleNewLine();
  FreeSetupFormStores(SystemTable->BootServices, &Stores);
}

// The information items the test compares: product name (0x03) and
// system serial number (0x04).
static const UINT32 InfoItems[] = {0x03, 0x04};

void ProbeInfoStrings(EFI_SYSTEM_TABLE *SystemTable) {
  EFI_BOOT_SERVICES *BootServices = SystemTable->BootServices;
  // The statuses of the two LocateProtocol calls aren't looked at, so these pointers must start as
  // NULL: the condition in the loop tells by them whether a protocol is there.
  SETUP_STRING_LOOKUP_PROTOCOL *Lookup = NULL;
  EFI_HII_STRING_PROTOCOL *Strings = NULL;
  BootServices->LocateProtocol((EFI_GUID *)&gSetupStringLookupProtocolGuid, NULL, (VOID **)&Lookup);
  BootServices->LocateProtocol((EFI_GUID *)&gEfiHiiStringProtocolGuid, NULL, (VOID **)&Strings);
  for (UINT32 Item : InfoItems) {
    ConsolePrint(u"INFO ");
    ConsolePrintHex(Item);
    ConsolePrint(u" ");
    EFI_HII_HANDLE Handle = NULL;
    EFI_STRING_ID Id = 0;
    CHAR16 Text[TEXT_MAX];
    UINTN Size = sizeof(Text);
    // The order matters: the lookup fills Handle and Id, which GetString then takes. A text that
    // doesn't fit in TEXT_MAX characters with its terminator fails and becomes NONE as well.
    if (Lookup != NULL && Strings != NULL && Lookup->LookupSetupString(Item, &Handle, &Id) == EFI_SUCCESS &&
        Strings->GetString(Strings, "en-US", Handle, Id, Text, &Size, NULL) == EFI_SUCCESS) {
      ConsolePrint(Text);
    } else {
      ConsolePrint(u"NONE");
    }
    ConsoleNewLine();
  }
}
