// The profile parser over arbitrary text, as if read from a profile next to
// the default one (so that its include directives find the real record
// files). A refusal names a line and a reason; an accepted profile can
// configure a machine (its SMBIOS table passes the machine's own check).
#include <cstdint>
#include <string>
#include <string_view>

#include "emulator/hardware/Smbios.h"
#include "emulator/profile/Profile.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  const std::string_view Text(reinterpret_cast<const char *>(Data), Size);
  emu::Profile Parsed;
  std::string Error;
  if (!emu::ParseProfile(Text, setup_fuzz::kProfileDir + "/fuzz.profile", Parsed, Error)) {
    FUZZ_CHECK(!Error.empty(), "a refused profile without a reason");
    return 0;
  }
  std::string Fault;
  emu::SmbiosService Smbios;
  FUZZ_CHECK(Parsed.SmbiosTable.empty() || Smbios.SetTable(Parsed.SmbiosTable, Fault),
             "the machine refuses an accepted profile's SMBIOS table: " + Fault);
  return 0;
}
