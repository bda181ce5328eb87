// The description of an emulated notebook, as a profile file gives it:
// which vendor protocols it has and what they answer, its SMM regions and
// answers, its CMOS, clock and processor, the variables that its other
// firmware has written before the Setup driver starts, and its SMBIOS
// table. emulator/profile/README.md describes the file format; the default
// notebook is emulator/profiles/notebook.profile.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/CpuIo.h"
#include "platform/UefiSpec.h"

namespace emu {

// Which of the platform's services the machine installs at each boot, by
// their [protocols] keys: those of VendorProtocols() (VendorServices.h) and
// kSmmCommunicationKey. Every one is installed unless the profile says no.
struct ProfileProtocols {
  std::set<std::string, std::less<>> Omitted;

  bool Installs(std::string_view Key) const { return !Omitted.contains(Key); }
  void Set(std::string_view Key, bool Install) {
    if (Install) {
      Omitted.erase(std::string(Key));
    } else {
      Omitted.insert(std::string(Key));
    }
  }
};

// The diagnostics application in the firmware volume.
enum class DiagnosticsImage { Absent, Present, LoadError };

struct ProfileGraphicsMode {
  UINT32 Horizontal = 0;
  UINT32 Vertical = 0;
};

inline constexpr std::string_view kSmmCommunicationKey = "smm-communication";

// A variable that the notebook's other firmware writes: a volatile one at
// every boot, a non-volatile one when the store does not hold it. Written
// before the driver starts, or (BeforeSetup) once the driver has started
// and before Setup opens, as the components that fill the flags the forms
// read do (the driver writes some of those at its start).
struct ProfileVariable {
  std::u16string Name;
  EFI_GUID Guid{};
  UINT32 Attributes = 0;
  std::vector<UINT8> Data;
  bool BeforeSetup = false;  // the field "at = setup"
};

// The password service: whether its store takes changes, and the cost of
// its Argon2id hashes (libsodium's crypto_pwhash_str). The default cost is
// low, so that tests and scripted runs hash quickly; a profile for daily
// use raises it (libsodium's interactive level is 2 passes over 65536 KiB).
struct ProfilePasswords {
  bool Writable = true;
  UINT64 HashPasses = 1;
  UINT64 HashMemoryKib = 64;
};

struct Profile {
  ProfileProtocols Protocols;
  std::array<UINT8, 32> PlatformInfoBlock{};
  UINT32 SecurityState = 0;
  ProfilePasswords Passwords;

  bool HasClearPasswordJumper = false;  // the platform query's Query 0
  bool JumperRemoved = false;           // its Query 1
  std::vector<UINT32> SmmRegionPages = {1, 1, 2, 1};  // empty: no region table

  std::map<UINT8, UINT8> Cmos;          // extended CMOS register -> value
  std::optional<EFI_TIME> FixedTime;    // none: the host's clock
  std::optional<CPUID_REGISTERS> CpuidLeaf1;
  std::optional<UINT32> MicrocodeRevision;
  std::vector<ProfileVariable> Variables;

  // [graphics]: the panel's modes (none: no Graphics Output) and the mode
  // at power-on.
  std::vector<ProfileGraphicsMode> GraphicsModes;
  UINT32 GraphicsStartMode = 0;
  // [diagnostics]
  DiagnosticsImage Diagnostics = DiagnosticsImage::Absent;
  // [exit-action]: TRUE answers of ExitActionProtocol's two members.
  bool SaveAndExitRestarts = true;
  bool OptionRomManagementRestarts = true;
  // [local-media-update]: what the update answers.
  EFI_STATUS LocalMediaUpdateStatus = EFI_SUCCESS;

  // The [smbios] section: its lines (number, text) and the table that
  // ParseSmbiosProfileSection made of them.
  std::vector<std::pair<int, std::string>> SmbiosLines;
  std::vector<UINT8> SmbiosTable;
};

// Limits of the values a profile may hold.
inline constexpr std::size_t kMaxSmmRegions = 16;
inline constexpr UINT32 kMaxSmmRegionPages = 16;
inline constexpr UINT64 kMaxHashPasses = 16;
inline constexpr UINT64 kMinHashMemoryKib = 8;        // libsodium's least
inline constexpr UINT64 kMaxHashMemoryKib = 1u << 20;  // 1 GiB

// Parses the text of a profile. File names the profile in messages and
// gives the directory that [smbios] file names are relative to. On a fault:
// false, and Error is "FILE:LINE: [section] field: reason".
bool ParseProfile(std::string_view Text, const std::filesystem::path &File, Profile &Parsed, std::string &Error);

// Reads and parses the profile file at Path; a file that cannot be read is
// refused with its name and the reason.
bool LoadProfile(const std::filesystem::path &Path, Profile &Parsed, std::string &Error);

}  // namespace emu
