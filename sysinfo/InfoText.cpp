// Texts for the information-string service. Every text stays the
// caller's: it is freed after the call.
#include "sysinfo/InfoText.h"

#include "lib/Pool.h"
#include "lib/Print.h"

// Funnels texts into the service's SetInfoString: one helper formats a text, another reads it from
// an SMBIOS record, and both pass it through SetInfoText and return its status.
EFI_STATUS SetInfoText(INFO_STRING_PROTOCOL *InfoString, UINT32 ItemId, const CHAR16 *Text) {
  return InfoString->SetInfoString(ItemId, Text);
}

EFI_STATUS SetFormattedInfo(INFO_STRING_PROTOCOL *InfoString, UINT32 ItemId, UINTN Characters,
                            const CHAR16 *Format, ...) {
  // Characters must count the terminator: the one-digit stepping text asks for 2, which makes 4
  // bytes here.
  CHAR16 *Text = (CHAR16 *)PoolAllocZeroed(Characters * sizeof(CHAR16));
  if (Text == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  VA_LIST Marker;
  VA_START(Marker, Format);
  FormatEngine(Text, Characters, FORMAT_UCS2_FORMAT | FORMAT_UCS2_OUTPUT, Format, Marker);
  VA_END(Marker);
  EFI_STATUS Status = SetInfoText(InfoString, ItemId, Text);
  PoolFreeAndClear(&Text);
  return Status;
}

EFI_STATUS SetSmbiosStringInfo(INFO_STRING_PROTOCOL *InfoString, UINT32 ItemId, const SMBIOS_RECORD *Record,
                               UINTN Offset) {
  CHAR16 *Text = ReadSmbiosStringField(Record, Offset);
  if (Text == NULL) {
    return EFI_NOT_FOUND;
  }
  EFI_STATUS Status = SetInfoText(InfoString, ItemId, Text);
  // The string read from the record is a pool buffer owned here, so it is released whether or not
  // the service accepted it.
  PoolFreeAndClear(&Text);
  return Status;
}
