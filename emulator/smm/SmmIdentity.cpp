#include "emulator/smm/SmmIdentity.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "emulator/smm/SmmFeatureByte.h"
#include "platform/SetupProtocols.h"

namespace emu {
namespace {

constexpr std::size_t kCommandOffset = 0;
constexpr std::size_t kTextOffset = 8;
constexpr std::size_t kStatusOffset = 16;
constexpr UINT32 kNewRecordAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// What each command does with its text. TextUnits is the most the record
// holds, terminator included; the record's bytes after them keep their
// stored values.
struct CommandRule {
  UINT8 Command;
  const char16_t *Record;  // null: check only
  std::size_t RecordSize;
  std::size_t TextUnits;
  bool FeatureByteRule;
};

constexpr CommandRule CommandRules[] = {
    {kIdentityCheckFeatureByte, nullptr, kFactoryConfigSize, kFactoryConfigSize / 2, true},
    {kIdentityStoreFactoryConfig, u"FactoryConfig", kFactoryConfigSize, kFactoryConfigSize / 2, true},
    {kIdentityStoreBuildId, u"BuildId", kBuildIdSize, kBuildIdTextBytes / 2, false},
};

const CommandRule *FindRule(UINT8 Command) {
  for (const CommandRule &Rule : CommandRules) {
    if (Rule.Command == Command) {
      return &Rule;
    }
  }
  return nullptr;
}

UINT64 ReadU64(std::span<const UINT8> Bytes, std::size_t Offset) {
  UINT64 Value = 0;
  std::memcpy(&Value, Bytes.data() + Offset, sizeof(Value));
  return Value;
}

}  // namespace

EFI_STATUS SmmIdentityHandler::Handle(std::span<UINT8> Message) {
  if (Message.size() != kIdentityMessageSize) {
    return EFI_BAD_BUFFER_SIZE;
  }
  const EFI_STATUS Status = Serve(Message[kCommandOffset], ReadU64(Message, kTextOffset));
  std::memcpy(Message.data() + kStatusOffset, &Status, sizeof(Status));
  return EFI_SUCCESS;
}

EFI_STATUS SmmIdentityHandler::Serve(UINT8 Command, UINT64 Address) {
  const CommandRule *Rule = FindRule(Command);
  if (Rule == nullptr) {
    return EFI_UNSUPPORTED;
  }
  std::u16string Text;
  EFI_STATUS Status = ReadText(Address, &Text);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (Text.size() + 1 > Rule->TextUnits) {
    return EFI_BAD_BUFFER_SIZE;
  }
  if (Rule->FeatureByteRule && !FeatureByteIsValid(Text)) {
    return EFI_CRC_ERROR;
  }
  if (Rule->Record == nullptr) {
    return EFI_SUCCESS;
  }
  std::vector<UINT8> Record(Rule->RecordSize, 0);
  const Variable *Stored = Variables_.Find(Rule->Record, gFactoryVariableGuid);
  const std::size_t Kept = Rule->TextUnits * sizeof(char16_t);
  if (Stored != nullptr && Stored->Data.size() == Rule->RecordSize) {
    std::copy(Stored->Data.begin() + Kept, Stored->Data.end(), Record.begin() + Kept);
  }
  std::memcpy(Record.data(), Text.data(), Text.size() * sizeof(char16_t));
  return Store(Rule->Record, std::move(Record));
}

// Reads only inside the region that holds Address: a string that runs to
// the region's end without a terminator is refused, not followed.
EFI_STATUS SmmIdentityHandler::ReadText(UINT64 Address, std::u16string *Text) const {
  if (Address == 0) {
    return EFI_INVALID_PARAMETER;
  }
  std::span<const UINT8> Rest = Regions_.RestOfRegion(Address);
  if (Rest.empty()) {
    return EFI_ACCESS_DENIED;
  }
  for (std::size_t Offset = 0; Offset + sizeof(char16_t) <= Rest.size(); Offset += sizeof(char16_t)) {
    char16_t Unit;
    std::memcpy(&Unit, Rest.data() + Offset, sizeof(Unit));
    if (Unit == 0) {
      return EFI_SUCCESS;
    }
    Text->push_back(Unit);
  }
  Text->clear();
  return EFI_INVALID_PARAMETER;
}

EFI_STATUS SmmIdentityHandler::Store(const char16_t *Name, std::vector<UINT8> Record) {
  const Variable *Stored = Variables_.Find(Name, gFactoryVariableGuid);
  const UINT32 Attributes = Stored != nullptr ? Stored->Attributes : kNewRecordAttributes;
  return Variables_.SetVariable(Name, &gFactoryVariableGuid, Attributes, Record.size(), Record.data());
}

}  // namespace emu
