/*
 * Translates between variable attribute bits and their short names through one table used in both
 * directions.
 */
#include "emulator/support/VariableAttributes.h"

namespace emu {
namespace {

struct NamedAttribute {
  UINT32 Bit;
  const char *Name;
};

// The order here is the order of the names in the output of AttributeNames.
constexpr NamedAttribute kNamedAttributes[] = {
    {EFI_VARIABLE_NON_VOLATILE, "NV"},
    {EFI_VARIABLE_BOOTSERVICE_ACCESS, "BS"},
    {EFI_VARIABLE_RUNTIME_ACCESS, "RT"},
};

}  // namespace

std::string AttributeNames(UINT32 Attributes) {
  std::string Text;
  for (const NamedAttribute &Entry : kNamedAttributes) {
    if ((Attributes & Entry.Bit) != 0) {
      // The separator goes in only once a name is there: NV and RT without BS give "NV+RT".
      Text += Text.empty() ? "" : "+";
      Text += Entry.Name;
    }
  }
  return Text;
}

UINT32 AttributeBit(std::string_view Name) {
  for (const NamedAttribute &Entry : kNamedAttributes) {
    if (Name == Entry.Name) {
      return Entry.Bit;
    }
  }
  return 0;
}

}  // namespace emu
