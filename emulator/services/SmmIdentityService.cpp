#include "emulator/services/SmmIdentityService.h"

#include "emulator/services/FeatureByte.h"
#include "platform/SetupProtocols.h"

namespace {

constexpr UINT32 NewRecordAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// What each command does with its text. TextUnits is the most the record
// holds, terminator included; the record's bytes after them keep their
// stored values.
struct IDENTITY_COMMAND_RULE {
  UINT8 Command;
  const CHAR16 *Record;  // null: check only
  UINTN RecordSize;
  UINTN TextUnits;
  BOOLEAN FeatureByteRule;
};

constexpr IDENTITY_COMMAND_RULE IdentityCommandRules[] = {
    {SMM_IDENTITY_SUBMIT_FEATURE_BYTE, NULL, SMM_FACTORY_CONFIG_SIZE, SMM_FACTORY_CONFIG_SIZE / 2, TRUE},
    {SMM_IDENTITY_STORE_FACTORY_CONFIG, u"FactoryConfig", SMM_FACTORY_CONFIG_SIZE, SMM_FACTORY_CONFIG_SIZE / 2, TRUE},
    {SMM_IDENTITY_STORE_BUILD_ID, u"BuildId", SMM_BUILD_ID_SIZE, SMM_BUILD_ID_TEXT_BYTES / 2, FALSE},
};

// The largest record and text of the rules: the handler's buffers.
constexpr UINTN MaxRecordSize = SMM_FACTORY_CONFIG_SIZE;
constexpr UINTN MaxTextUnits = SMM_FACTORY_CONFIG_SIZE / 2;
static_assert(SMM_BUILD_ID_SIZE <= MaxRecordSize);

const IDENTITY_COMMAND_RULE *FindRule(UINT8 Command) {
  for (const IDENTITY_COMMAND_RULE &Rule : IdentityCommandRules) {
    if (Rule.Command == Command) {
      return &Rule;
    }
  }
  return NULL;
}

VOID CopyBytes(VOID *Target, const VOID *Source, UINTN Size) {
  UINT8 *To = static_cast<UINT8 *>(Target);
  const UINT8 *From = static_cast<const UINT8 *>(Source);
  for (UINTN Index = 0; Index < Size; Index++) {
    To[Index] = From[Index];
  }
}

// Copies the string at Address, at most Capacity units with its
// terminator, into Text, reading only inside the region that holds
// Address: a string that runs to the region's end without a terminator is
// refused, not followed. *Length is the string's length.
EFI_STATUS ReadText(const SMM_IDENTITY_PLATFORM *Platform, EFI_PHYSICAL_ADDRESS Address, CHAR16 *Text,
                    UINTN Capacity, UINTN *Length) {
  if (Address == 0) {
    return EFI_INVALID_PARAMETER;
  }
  const UINTN Available = Platform->RegionBytesFrom(Platform->Context, Address);
  if (Available == 0) {
    return EFI_ACCESS_DENIED;
  }
  const UINT8 *Bytes = reinterpret_cast<const UINT8 *>((UINTN)Address);
  for (UINTN Units = 0; (Units + 1) * sizeof(CHAR16) <= Available; Units++) {
    const CHAR16 Unit = (CHAR16)(Bytes[Units * 2] | (Bytes[Units * 2 + 1] << 8));
    if (Unit == 0) {
      *Length = Units;
      return Units + 1 > Capacity ? EFI_BAD_BUFFER_SIZE : EFI_SUCCESS;
    }
    if (Units < Capacity) {
      Text[Units] = Unit;
    }
  }
  return EFI_INVALID_PARAMETER;
}

// Writes the record Rule names: Text and zeros, the bytes past TextUnits
// as stored when the stored record has the record's size.
EFI_STATUS StoreRecord(const SMM_IDENTITY_PLATFORM *Platform, const IDENTITY_COMMAND_RULE &Rule,
                       const CHAR16 *Text, UINTN Length) {
  UINT8 Record[MaxRecordSize] = {};
  UINT8 Stored[MaxRecordSize];
  UINTN StoredSize = Rule.RecordSize;
  UINT32 Attributes = 0;
  const EFI_STATUS Found =
      Platform->GetVariable(Platform->Context, Rule.Record, &gFactoryVariableGuid, &Attributes, &StoredSize, Stored);
  if (Found != EFI_SUCCESS && Found != EFI_BUFFER_TOO_SMALL) {
    Attributes = NewRecordAttributes;
  }
  const UINTN Kept = Rule.TextUnits * sizeof(CHAR16);
  if (Found == EFI_SUCCESS && StoredSize == Rule.RecordSize) {
    CopyBytes(Record + Kept, Stored + Kept, Rule.RecordSize - Kept);
  }
  CopyBytes(Record, Text, Length * sizeof(CHAR16));
  return Platform->SetVariable(Platform->Context, Rule.Record, &gFactoryVariableGuid, Attributes, Rule.RecordSize,
                               Record);
}

EFI_STATUS Serve(const SMM_IDENTITY_PLATFORM *Platform, UINT8 Command, EFI_PHYSICAL_ADDRESS Address) {
  const IDENTITY_COMMAND_RULE *Rule = FindRule(Command);
  if (Rule == NULL) {
    return EFI_UNSUPPORTED;
  }
  CHAR16 Text[MaxTextUnits];
  UINTN Length = 0;
  EFI_STATUS Status = ReadText(Platform, Address, Text, Rule->TextUnits, &Length);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (Rule->FeatureByteRule && !FeatureByteIsValid(Text, Length)) {
    return EFI_CRC_ERROR;
  }
  return Rule->Record == NULL ? EFI_SUCCESS : StoreRecord(Platform, *Rule, Text, Length);
}

}  // namespace

EFI_STATUS SmmIdentityHandle(const SMM_IDENTITY_PLATFORM *Platform, VOID *Message, UINTN MessageLength) {
  if (Message == NULL || MessageLength != sizeof(SMM_IDENTITY_REQUEST)) {
    return EFI_BAD_BUFFER_SIZE;
  }
  SMM_IDENTITY_REQUEST Request;
  CopyBytes(&Request, Message, sizeof(Request));
  const EFI_STATUS Status = Serve(Platform, Request.Command, Request.Text);
  CopyBytes(static_cast<UINT8 *>(Message) + OFFSET_OF(SMM_IDENTITY_REQUEST, Status), &Status, sizeof(Status));
  return EFI_SUCCESS;
}
