// The profile file: a complete profile read field by field, the machine it
// makes, the profiles it refuses and why, and the shipped notebook booting
// the Setup driver.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "emulator/machine/Machine.h"
#include "emulator/profile/Profile.h"
#include "emulator/profile/ProfilePlatform.h"
#include "emulator/smm/SmmServices.h"
#include "emulator/vendor/VendorServices.h"
#include "platform/SetupProtocols.h"
#include "tests/emulator/EmulatorFixture.h"

namespace {

using Bytes = std::vector<UINT8>;

// The same GUID as the text in CompleteProfile. The first three groups are integers, while the
// last two are eight single bytes in the order they are written.
constexpr EFI_GUID CustomGuid = {0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
constexpr UINT32 NvBsRt = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr UINT32 BsRt = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

const char *const CompleteProfile = R"(# every section, every field
[protocols]
platform-info-block = yes
security-state = no
question-handler-registry = yes
smm-communication = no

[platform-info]
block = 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F   # first half
        10 11 12 13 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f

[security]
state = 0x101

[smm]
clear-password-jumper = yes
jumper-removed = yes
regions = 2 1

[cmos]
0x10 = 01 02
107 = 81

[clock]
time = 2024-02-29 23:59:58

[cpu]
cpuid-1 = 0x000906EA 0x01100800 0x7FFAFBFF 3219913727
microcode = 0xDE

[variable PlatformLang]
guid = global
attributes = NV+BS+RT
ascii = "en-US"   # a comment after a value

[variable KQ_TAGS]
guid = setup
attributes = BS+RT
ucs2 = "Tag \"7\" # \\ é"
size = 32

[variable Custom]
guid = 01234567-89AB-CDEF-0123-456789ABCDEF
attributes = BS
bytes = DE AD be ef

[smbios]
# the end-of-table record alone
record 127 0xFEFF
end
)";

// A refused text fails the test with the parser's message, but the function still returns a
// profile. EXPECT is needed because ASSERT works only in functions returning void, and the fixture
// below calls this while initializing a member.
emu::Profile Parse(const std::string &Text) {
  emu::Profile Parsed;
  std::string Error;
  EXPECT_TRUE(emu::ParseProfile(Text, "complete.profile", Parsed, Error)) << Error;
  return Parsed;
}

// Writes each unit low byte first, as UCS-2 is stored in a variable: é (0x00E9) becomes E9 00. No
// terminator is added, so the caller has to account for it.
Bytes Ucs2Bytes(const std::u16string &Text) {
  Bytes Result;
  for (char16_t Unit : Text) {
    Result.push_back((UINT8)Unit);
    Result.push_back((UINT8)(Unit >> 8));
  }
  return Result;
}

TEST(EmuProfileParse, ReadsEveryFieldAsWritten) {
  const emu::Profile Parsed = Parse(CompleteProfile);
  EXPECT_TRUE(Parsed.Protocols.Installs("platform-info-block"));
  EXPECT_FALSE(Parsed.Protocols.Installs("security-state"));
  EXPECT_TRUE(Parsed.Protocols.Installs("question-handler-registry"));
  EXPECT_FALSE(Parsed.Protocols.Installs("smm-communication"));
  // Protocols are installed unless the profile says no, so the set holds the two that were refused
  // and none of those answered yes.
  EXPECT_EQ((std::set<std::string, std::less<>>{"security-state", "smm-communication"}), Parsed.Protocols.Omitted);
  // Every byte of the block equals its own index. A byte lost or swapped where the value continues
  // on its second line would therefore show at once.
  for (std::size_t Index = 0; Index < Parsed.PlatformInfoBlock.size(); Index++) {
    EXPECT_EQ(Index, Parsed.PlatformInfoBlock[Index]) << Index;
  }
  EXPECT_EQ(0x101u, Parsed.SecurityState);
  EXPECT_TRUE(Parsed.HasClearPasswordJumper);
  EXPECT_TRUE(Parsed.JumperRemoved);
  EXPECT_EQ((std::vector<UINT32>{2, 1}), Parsed.SmmRegionPages);
  // A field's bytes fill consecutive registers from the one it names, so 0x10 = 01 02 sets 0x10
  // and 0x11. The register number 107 is decimal and equals 0x6B, while the value 81 is a
  // hexadecimal byte.
  EXPECT_EQ((std::map<UINT8, UINT8>{{0x10, 0x01}, {0x11, 0x02}, {0x6B, 0x81}}), Parsed.Cmos);
  ASSERT_TRUE(Parsed.FixedTime.has_value());
  const EFI_TIME &Time = *Parsed.FixedTime;
  // The fields are copied into vectors because EFI_TIME has no equality operator. The profile
  // gives no nanoseconds, time zone or daylight flag, so these are expected as 0, unspecified and
  // 0. The date is a leap day, which a parser checking days per month must accept.
  EXPECT_EQ((std::vector<int>{2024, 2, 29, 23, 59, 58, 0, EFI_UNSPECIFIED_TIMEZONE, 0}),
            (std::vector<int>{Time.Year, Time.Month, Time.Day, Time.Hour, Time.Minute, Time.Second,
                              (int)Time.Nanosecond, Time.TimeZone, Time.Daylight}));
  ASSERT_TRUE(Parsed.CpuidLeaf1.has_value());
  // The last register is written in decimal in the profile: 3219913727 is 0xBFEBFBFF.
  EXPECT_EQ((std::vector<UINT32>{0x000906EA, 0x01100800, 0x7FFAFBFF, 0xBFEBFBFF}),
            (std::vector<UINT32>{Parsed.CpuidLeaf1->Eax, Parsed.CpuidLeaf1->Ebx, Parsed.CpuidLeaf1->Ecx,
                                 Parsed.CpuidLeaf1->Edx}));
  EXPECT_EQ(0xDEu, Parsed.MicrocodeRevision);

  ASSERT_EQ(3u, Parsed.Variables.size());
  const emu::ProfileVariable &Lang = Parsed.Variables[0];
  EXPECT_EQ(u"PlatformLang", Lang.Name);
  EXPECT_TRUE(GuidEquals(gEfiGlobalVariableGuid, Lang.Guid));
  EXPECT_EQ(NvBsRt, Lang.Attributes);
  // An ascii value gets a terminating null, so the five letters of en-US make six bytes.
  EXPECT_EQ((Bytes{'e', 'n', '-', 'U', 'S', 0}), Lang.Data);
  const emu::ProfileVariable &Tags = Parsed.Variables[1];
  EXPECT_EQ(u"KQ_TAGS", Tags.Name);
  EXPECT_TRUE(GuidEquals(gSetupVariableGuid, Tags.Guid));
  EXPECT_EQ(BsRt, Tags.Attributes);
  // The escapes are undone and the # inside the quotes is kept, which leaves 13 units or 26 bytes.
  // The size field of 32 then pads the value with 6 zero bytes, and the first two of those serve
  // as the terminator.
  Bytes TagBytes = Ucs2Bytes(u"Tag \"7\" # \\ \u00E9");
  TagBytes.resize(32, 0);
  EXPECT_EQ(TagBytes, Tags.Data);
  const emu::ProfileVariable &Custom = Parsed.Variables[2];
  EXPECT_TRUE(GuidEquals(CustomGuid, Custom.Guid));
  EXPECT_EQ((UINT32)EFI_VARIABLE_BOOTSERVICE_ACCESS, Custom.Attributes);
  EXPECT_EQ((Bytes{0xDE, 0xAD, 0xBE, 0xEF}), Custom.Data);

  ASSERT_EQ(3u, Parsed.SmbiosLines.size());
  // The section's lines are kept as text together with their line number in the profile. Its
  // comment line counts as well, which is why the record has index 1 of three.
  EXPECT_EQ(std::make_pair(49, std::string("record 127 0xFEFF")), Parsed.SmbiosLines[1]);
  ASSERT_FALSE(Parsed.SmbiosTable.empty());
  // The lines are also built into a binary table. A structure begins with its type, and 127 is the
  // SMBIOS end-of-table type.
  EXPECT_EQ(127, Parsed.SmbiosTable[0]);
}

// No section is mandatory: a text of comments and blank lines parses, and the SMM regions are
// those of a default-constructed Profile. Comparing with that object instead of a literal keeps
// the test valid if the default changes.
TEST(EmuProfileParse, AnEmptyProfileIsTheBareNotebook) {
  const emu::Profile Parsed = Parse("# nothing but a comment\n\n");
  const emu::Profile Defaults;
  EXPECT_TRUE(Parsed.Protocols.Omitted.empty());
  EXPECT_EQ(Defaults.SmmRegionPages, Parsed.SmmRegionPages);
  EXPECT_FALSE(Parsed.FixedTime.has_value());
  EXPECT_FALSE(Parsed.CpuidLeaf1.has_value());
  EXPECT_TRUE(Parsed.Variables.empty());
  EXPECT_TRUE(Parsed.Cmos.empty());
  EXPECT_TRUE(Parsed.SmbiosTable.empty());
}

// ---------------------------------------------------------------------------
// The machine a profile makes

class EmuProfileMachine : public ::testing::Test {
 protected:
  // Reads through the emulated ports, the way a driver would, instead of looking at the profile's
  // map. The register must be selected on the index port before the data port is read.
  UINT8 ReadCmos(UINT8 Register) {
    Machine.Io().Write8(emu::IoPorts::kCmosIndexPort, Register);
    return Machine.Io().Read8(emu::IoPorts::kCmosDataPort);
  }
  // Returns null when the variable does not exist. The tests look a variable up again after each
  // write and each power-on instead of holding on to the pointer.
  const emu::Variable *Find(const char16_t *Name, const EFI_GUID &Guid) {
    return Machine.Variables().Find(Name, Guid);
  }

  // The tests on this machine call PowerOn but do not start the driver, so what they read comes
  // from the profile and from their own writes.
  emu::Machine Machine{emu::MachineOptions{.DriverEntry = emu_test::IdleDriver, .Platform = Parse(CompleteProfile)}};
};

TEST_F(EmuProfileMachine, CmosClockAndProcessorComeFromTheProfile) {
  Machine.PowerOn();
  EXPECT_EQ(0x01, ReadCmos(0x10));
  EXPECT_EQ(0x02, ReadCmos(0x11));
  EXPECT_EQ(0x81, ReadCmos(0x6B));
  // Register 0x12 follows the two bytes given for 0x10 and is not in the profile, so it reads as
  // zero.
  EXPECT_EQ(0x00, ReadCmos(0x12));
  EFI_TIME Now{};
  ASSERT_EQ(EFI_SUCCESS, Machine.RuntimeServices()->GetTime(&Now, nullptr));
  EXPECT_EQ((std::vector<int>{2024, 2, 29, 23, 59, 58}),
            (std::vector<int>{Now.Year, Now.Month, Now.Day, Now.Hour, Now.Minute, Now.Second}));
  const CPUID_REGISTERS Leaf1 = Machine.Cpu().Cpuid(1, 0);
  EXPECT_EQ(0x000906EAu, Leaf1.Eax);
  EXPECT_EQ(0xBFEBFBFFu, Leaf1.Edx);
  // The processor reports its microcode revision in the upper 32 bits of this MSR, so 0xDE is read
  // as 0x000000DE00000000.
  EXPECT_EQ(0xDEull << 32, Machine.Cpu().ReadMsr(MSR_IA32_BIOS_SIGN_ID));
  EXPECT_TRUE(Machine.Faults().Empty()) << Machine.Faults().Describe();
}

TEST_F(EmuProfileMachine, TheInfoBlockAndSecurityStateAreTheProfiles) {
  Machine.PowerOn();
  emu::ProfilePlatform &Platform = *Machine.Platform();
  emu::VendorServices &Vendor = Machine.Vendor();
  // The buffer starts as 0xEE, a value that does not occur in the profile's block (00 to 1F), so a
  // byte left unwritten would fail the comparison.
  Bytes Block(32, 0xEE);
  ASSERT_EQ(EFI_SUCCESS, Vendor.PlatformInfoBlock.Protocol.GetPlatformInfoBlock(Block.data()));
  EXPECT_EQ(Bytes(Platform.Description().PlatformInfoBlock.begin(), Platform.Description().PlatformInfoBlock.end()),
            Block);
  // A literal value besides the comparison with the description: if the profile had been read
  // wrongly, the block and the description would still agree with each other.
  EXPECT_EQ(0x0Fu, Block[15]);
  EXPECT_EQ(0x101u, Vendor.SecurityState.Protocol.GetSecurityState());
  // The SMM side exists although this profile does not install the smm-communication protocol; the
  // two are independent.
  ASSERT_NE(nullptr, Machine.Smm());
  EXPECT_EQ(2u, Machine.Smm()->Regions.RegionCount());
  // The profile's regions = 2 1 gives page counts, so the first region is 2 * 4096 = 8192 bytes
  // long.
  EXPECT_EQ(2 * EFI_PAGE_SIZE, Machine.Smm()->Regions.Region(0).size());
}

// Goes through three power-ons with one non-volatile and one volatile preset. A non-volatile
// preset is a first value that gives way to whatever is saved, while a volatile one is written
// anew at each power-on.
TEST_F(EmuProfileMachine, VolatilePresetsReturnEachBootSavedOnesStay) {
  Machine.PowerOn();
  const emu::Variable *Lang = Find(u"PlatformLang", gEfiGlobalVariableGuid);
  ASSERT_NE(nullptr, Lang);
  EXPECT_EQ(NvBsRt, Lang->Attributes);
  ASSERT_NE(nullptr, Find(u"Custom", CustomGuid));
  EXPECT_EQ((Bytes{0xDE, 0xAD, 0xBE, 0xEF}), Find(u"Custom", CustomGuid)->Data);

  const char French[] = "fr-FR";
  const UINT8 Changed[4] = {1, 2, 3, 4};
  EFI_RUNTIME_SERVICES *RT = Machine.RuntimeServices();
  // An array's sizeof includes the terminating null, so six bytes are stored, the same form as the
  // preset.
  ASSERT_EQ(EFI_SUCCESS, RT->SetVariable(u"PlatformLang", &gEfiGlobalVariableGuid, NvBsRt, sizeof(French), French));
  ASSERT_EQ(EFI_SUCCESS, RT->SetVariable(u"Custom", &CustomGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS, 4, Changed));
  Machine.PowerOn();
  // The saved fr-FR survives the second power-on because the preset does not overwrite a variable
  // that is already stored. Custom is volatile, so the bytes 1 2 3 4 are lost and the preset's
  // return.
  EXPECT_EQ(Bytes(French, French + sizeof(French)), Find(u"PlatformLang", gEfiGlobalVariableGuid)->Data);
  EXPECT_EQ((Bytes{0xDE, 0xAD, 0xBE, 0xEF}), Find(u"Custom", CustomGuid)->Data);
  // Writing with size 0 deletes the variable. With nothing saved under that name, the next
  // power-on puts the preset en-US back.
  ASSERT_EQ(EFI_SUCCESS, RT->SetVariable(u"PlatformLang", &gEfiGlobalVariableGuid, 0, 0, nullptr));
  Machine.PowerOn();
  EXPECT_EQ((Bytes{'e', 'n', '-', 'U', 'S', 0}), Find(u"PlatformLang", gEfiGlobalVariableGuid)->Data);
}

// ---------------------------------------------------------------------------
// Refused profiles

struct MalformedCase {
  // Becomes part of the test's name, so it must be unique among the cases and consist of letters
  // and digits.
  const char *Name;
  std::string Text;
  // The complete message. Its line number is that of the field at fault, or of the section header
  // when a field is missing or the section itself is refused.
  std::string Error;
};
// GoogleTest finds this through the argument's namespace and prints the case's name when a test
// fails, instead of a dump of the struct's bytes.
void PrintTo(const MalformedCase &Case, std::ostream *Out) { *Out << Case.Name; }

class EmuProfileRefused : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(EmuProfileRefused, NamesTheFileLineFieldAndReason) {
  emu::Profile Parsed;
  // A marker set before the call. A parser that stored its half-read profile in the result before
  // finding the error would replace it, so this checks that a refusal leaves the caller's profile
  // alone.
  Parsed.SecurityState = 0x77;
  std::string Error;
  EXPECT_FALSE(emu::ParseProfile(GetParam().Text, "dir/bad.profile", Parsed, Error));
  // The whole text is compared. Several messages list the known sections, protocols or variable
  // fields, so adding one to the parser means extending the expected text here.
  EXPECT_EQ(GetParam().Error, Error);
  EXPECT_EQ(0x77u, Parsed.SecurityState) << "a refused profile changed the result";
}

const std::string Variable = "[variable X]\nguid = setup\nattributes = BS\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, EmuProfileRefused,
    ::testing::Values(
        MalformedCase{"ShortBlock", "[platform-info]\nblock = 00 01\n",
                      "dir/bad.profile:2: [platform-info] block: 2 bytes, expected 32"},
        MalformedCase{"NotAByte", "[platform-info]\nblock = 00\n  0G\n",
                      "dir/bad.profile:2: [platform-info] block: '0G' is not a byte of two hex digits"},
        MalformedCase{"StateOutOfRange", "[security]\nstate = 0x100000000\n",
                      "dir/bad.profile:2: [security] state: '0x100000000' is out of range: at most 4294967295 "
                      "(0xFFFFFFFF)"},
        MalformedCase{"StateNotANumber", "[security]\nstate = ten\n",
                      "dir/bad.profile:2: [security] state: 'ten' is not a number (decimal, or hexadecimal "
                      "after 0x)"},
        MalformedCase{"RemovedWithoutJumper", "[smm]\njumper-removed = yes\nclear-password-jumper = no\n",
                      "dir/bad.profile:2: [smm] jumper-removed: yes, but there is no jumper to remove "
                      "(clear-password-jumper = no)"},
        MalformedCase{"NotYesOrNo", "[smm]\nclear-password-jumper = maybe\n",
                      "dir/bad.profile:2: [smm] clear-password-jumper: 'maybe' is neither yes nor no"},
        MalformedCase{"EmptyRegion", "[smm]\nregions = 1 0\n",
                      "dir/bad.profile:2: [smm] regions: a region of 0 pages"},
        MalformedCase{"RegionTooLarge", "[smm]\nregions = 1 17\n",
                      "dir/bad.profile:2: [smm] regions: '17' is out of range: at most 16 (0x10)"},
        MalformedCase{"TooManyRegions", "[smm]\nregions = 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n",
                      "dir/bad.profile:2: [smm] regions: 17 regions: give 1 to 16 page counts, or none"},
        MalformedCase{"UnknownProtocol", "[protocols]\nsmm = yes\n",
                      "dir/bad.profile:2: [protocols] smm: unknown field (platform-info-block, security-state, "
                      "question-handler-registry, password-service, password-dialog, setup-popup, "
                      "password-presence-notify, audio-alert, exit-action, local-media-update, setup-defaults, "
                      "smm-communication)"},
        MalformedCase{"NoSuchDay", "[clock]\ntime = 2023-02-29 00:00:00\n",
                      "dir/bad.profile:2: [clock] time: '2023-02-29 00:00:00' is not a valid time "
                      "YYYY-MM-DD HH:MM:SS (or host)"},
        MalformedCase{"ThreeRegisters", "[cpu]\ncpuid-1 = 1 2 3\n",
                      "dir/bad.profile:2: [cpu] cpuid-1: 3 registers, expected 4 (EAX EBX ECX EDX)"},
        MalformedCase{"CmosRegisterOutOfRange", "[cmos]\n0x100 = 01\n",
                      "dir/bad.profile:2: [cmos] 0x100: '0x100' is out of range: at most 255 (0xFF)"},
        MalformedCase{"CmosPastTheEnd", "[cmos]\n0xFF = 01 02\n",
                      "dir/bad.profile:2: [cmos] 0xFF: the bytes run past register 0xFF"},
        MalformedCase{"CmosSetTwice", "[cmos]\n0x10 = 01 02\n0x11 = 03\n",
                      "dir/bad.profile:3: [cmos] 0x11: register 0x11 is already set on line 2"},
        MalformedCase{"VariableWithoutGuid", "[variable X]\nattributes = BS\nbytes = 00\n",
                      "dir/bad.profile:1: [variable X] guid: missing"},
        MalformedCase{"VariableWithoutBs", "[variable X]\nguid = setup\nattributes = NV\nbytes = 00\n",
                      "dir/bad.profile:3: [variable X] attributes: 'NV' lacks BS: the variable would not be "
                      "readable during boot"},
        MalformedCase{"UnknownAttribute", "[variable X]\nguid = setup\nattributes = BS+XX\nbytes = 00\n",
                      "dir/bad.profile:3: [variable X] attributes: 'XX' is not an attribute (NV, BS, RT)"},
        MalformedCase{"BadGuid", "[variable X]\nguid = 0123-4567\nattributes = BS\nbytes = 00\n",
                      "dir/bad.profile:2: [variable X] guid: '0123-4567' is not a GUID "
                      "(XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX, global, setup or factory)"},
        MalformedCase{"TwoValues", Variable + "ascii = \"a\"\nbytes = 00\n",
                      "dir/bad.profile:5: [variable X] bytes: give one of ascii, ucs2 and bytes, not both ascii "
                      "and bytes"},
        MalformedCase{"SizeTooSmall", Variable + "ucs2 = \"abc\"\nsize = 4\n",
                      "dir/bad.profile:5: [variable X] size: 4 bytes cannot hold the 8 of ucs2"},
        MalformedCase{"AsciiNotAscii", Variable + "ascii = \"\xC3\xA9\"\n",
                      "dir/bad.profile:4: [variable X] ascii: '\xC3\xA9' is not printable ASCII"},
        MalformedCase{"NotUtf8", Variable + "ucs2 = \"\xC3\"\n",
                      "dir/bad.profile:4: [variable X] ucs2: '\xC3' is not valid UTF-8"},
        MalformedCase{"Unquoted", Variable + "ascii = en-US\n",
                      "dir/bad.profile:4: [variable X] ascii: 'en-US' is not a text in double quotes"},
        MalformedCase{"BadEscape", Variable + "ascii = \"a\\tb\"\n",
                      "dir/bad.profile:4: [variable X] ascii: '\"a\\tb\"' has an escape other than \\\" and \\\\"},
        MalformedCase{"NoValue", Variable, "dir/bad.profile:1: [variable X] bytes: missing: give ascii, ucs2, bytes "
                                           "or size"},
        MalformedCase{"TooLarge", Variable + "size = 70000\n",
                      "dir/bad.profile:4: [variable X] size: '70000' is out of range: at most 65532 (0xFFFC)"},
        MalformedCase{"ZeroSize", Variable + "size = 0\n", "dir/bad.profile:4: [variable X] size: a variable of 0 bytes"},
        MalformedCase{"UnknownVariableField", Variable + "text = \"a\"\n",
                      "dir/bad.profile:4: [variable X] text: unknown field (guid, attributes, ascii, ucs2, bytes, "
                      "size, at)"},
        MalformedCase{"SameVariableTwice", Variable + "bytes = 00\n" + Variable + "bytes = 01\n",
                      "dir/bad.profile:5: [variable X]: the same variable is given twice"},
        MalformedCase{"NameWithSpace", "[variable A B]\n",
                      "dir/bad.profile:1: [variable A B]: a variable name is printable ASCII without spaces"},
        MalformedCase{"VariableWithoutName", "[variable]\n",
                      "dir/bad.profile:1: [variable]: a variable section needs the variable's name: [variable NAME]"},
        MalformedCase{"NameOnAnotherSection", "[cpu extra]\n",
                      "dir/bad.profile:1: [cpu extra]: only [variable NAME] takes a name after the section's"},
        MalformedCase{"SectionTwice", "[cpu]\nmicrocode = 1\n[cpu]\n",
                      "dir/bad.profile:3: [cpu]: given twice (first on line 1)"},
        MalformedCase{"UnknownSection", "[memory]\n",
                      "dir/bad.profile:1: [memory]: unknown section (protocols, platform-info, security, passwords, smm, "
                      "cmos, clock, cpu, graphics, diagnostics, exit-action, local-media-update, variable NAME, smbios)"},
        MalformedCase{"GraphicsModeWithoutHeight", "[graphics]\nmodes = 1920x1080 1024\n",
                      "dir/bad.profile:2: [graphics] modes: '1024' is not a mode WIDTHxHEIGHT"},
        MalformedCase{"GraphicsStartModePastTheModes", "[graphics]\nmodes = 800x600\nstart-mode = 1\n",
                      "dir/bad.profile:3: [graphics] start-mode: 1, but there are only 1 modes (numbered from 0)"},
        MalformedCase{"DiagnosticsOfAnotherKind", "[diagnostics]\napplication = maybe\n",
                      "dir/bad.profile:2: [diagnostics] application: 'maybe': give present, absent or load-error"},
        MalformedCase{"LocalMediaUpdateStatusUnknown", "[local-media-update]\nstatus = EFI_FINE\n",
                      "dir/bad.profile:2: [local-media-update] status: 'EFI_FINE' is not a status name such as EFI_SUCCESS"},
        MalformedCase{"FieldBeforeAnySection", "\nblock = 00\n",
                      "dir/bad.profile:2: 'block = 00' comes before any [section]"},
        MalformedCase{"NoEquals", "[smm]\nregions\n",
                      "dir/bad.profile:2: [smm]: 'regions' is not of the form 'field = value'"},
        MalformedCase{"FieldTwice", "[smm]\nregions = 1\nregions = 2\n",
                      "dir/bad.profile:3: [smm] regions: given twice (first on line 2)"},
        MalformedCase{"UnclosedHeader", "[smm\n",
                      "dir/bad.profile:1: '[smm' opens a section but does not end in ']'"},
        MalformedCase{"ContinuationFirst", "[cpu]\n  microcode = 1\n",
                      "dir/bad.profile:2: [cpu]: an indented line continues a field, but no field comes "
                      "before it"}),
    [](const ::testing::TestParamInfo<MalformedCase> &Info) { return std::string(Info.param.Name); });

TEST(EmuProfileRefusedSmbios, TheSmbiosReadersFaultKeepsTheFileAndLine) {
  struct Case {
    const char *Name;
    const char *Text;
    const char *Prefix;  // of the error
  };
  const Case Cases[] = {
      {"a directive", "[cpu]\n\n[smbios]\nrecord 1 0x0100\nnonsense here\n",
       "dir/bad.profile:5: [smbios]: unknown directive 'nonsense'"},
      {"a reason that itself reads like a line number", "[smbios]\n\n\ninclude line 9: x\n",
       "dir/bad.profile:4: [smbios]: dir/line 9: x: cannot be read"},
  };
  for (const Case &Each : Cases) {
    SCOPED_TRACE(Each.Name);
    emu::Profile Parsed;
    std::string Error;
    EXPECT_FALSE(emu::ParseProfile(Each.Text, "dir/bad.profile", Parsed, Error));
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // message begins with the prefix. What follows the prefix is left open.
    EXPECT_EQ(0u, Error.rfind(Each.Prefix, 0)) << Error;
  }
}

TEST(EmuProfileLoad, AFileThatCannotBeReadIsNamed) {
  emu::Profile Parsed;
  std::string Error;
  EXPECT_FALSE(emu::LoadProfile("/nonexistent/notebook.profile", Parsed, Error));
  // Only the beginning is fixed: the path as it was given and the statement that the profile could
  // not be read.
  EXPECT_EQ(0u, Error.rfind("/nonexistent/notebook.profile: cannot read the profile", 0)) << Error;
}

// ---------------------------------------------------------------------------
// The shipped notebook booting the Setup driver

const std::filesystem::path NotebookProfile = std::filesystem::path(SETUP_SOURCE_DIR) / "emulator/profiles/notebook.profile";

// Reads the shipped file anew on each call and returns it by value, so a case can alter its
// profile without affecting the others. The path is built from the source directory, which makes
// the tests independent of the working directory.
emu::Profile Notebook() {
  emu::Profile Parsed;
  std::string Error;
  EXPECT_TRUE(emu::LoadProfile(NotebookProfile, Parsed, Error)) << Error;
  return Parsed;
}

// Turns pairs of hex digits into bytes, skipping spaces: "46 47" gives 0x46 and 0x47. The step
// inside the loop moves to a pair's second digit and the loop's own step moves past it, so each
// byte must be written with both digits.
Bytes Hex(const char *Text) {
  Bytes Result;
  for (const char *At = Text; *At != '\0'; At++) {
    if (*At != ' ') {
      Result.push_back((UINT8)std::stoi(std::string(At, 2), nullptr, 16));
      At++;
    }
  }
  return Result;
}

struct BootCase {
  const char *Name;
  // Edits the shipped profile before the machine is built from it, so each case states just its
  // difference from the notebook.
  std::function<void(emu::Profile &)> Change;
  const char *PlatformSupport;  // after the start and END_OF_DXE
  UINT8 SecurityStateByte;      // SecurityMemFlags[7]
};
void PrintTo(const BootCase &Case, std::ostream *Out) { *Out << Case.Name; }

class EmuNotebookBoot : public ::testing::TestWithParam<BootCase> {};

// The machine is a local variable and not a fixture member because its profile has to be changed
// first. Leaving a protocol out must not make the driver fail: every case expects EFI_SUCCESS and
// no recorded fault.
TEST_P(EmuNotebookBoot, TheDriverWritesPlatformSupportFromBlockAndQuery) {
  emu::Profile Platform = Notebook();
  GetParam().Change(Platform);
  // No driver entry is given here, unlike in the fixture above, so the machine boots its default
  // driver.
  emu::Machine Machine(emu::MachineOptions{.Platform = Platform});
  EXPECT_EQ(EFI_SUCCESS, Machine.Boot());
  EXPECT_TRUE(Machine.Faults().Empty()) << Machine.Faults().Describe();
  const emu::Variable *Support = Machine.Variables().Find(u"PlatformSupport", gSetupVariableGuid);
  ASSERT_NE(nullptr, Support);
  // Without the non-volatile attribute the variable does not outlast a reboot; the driver has to
  // write it again at each boot.
  EXPECT_EQ(BsRt, Support->Attributes);
  EXPECT_EQ(Hex(GetParam().PlatformSupport), Support->Data);
  const emu::Variable *Security = Machine.Variables().Find(u"SecurityMemFlags", gSetupVariableGuid);
  ASSERT_NE(nullptr, Security);
  // An assertion and not an expectation, because byte 7 is read right after it.
  ASSERT_EQ(10u, Security->Data.size());
  EXPECT_EQ(GetParam().SecurityStateByte, Security->Data[7]);
}

// Gives the 32 block bytes the values 0x40 to 0x5F. They are distinct and not zero, so each byte
// of the result tells which block byte it came from, and a zero means that it came from none. The
// shipped result holds just zeros and ones, which could not show two fields exchanged.
void DistinctBlock(emu::Profile &Platform) {
  for (std::size_t Index = 0; Index < Platform.PlatformInfoBlock.size(); Index++) {
    Platform.PlatformInfoBlock[Index] = (UINT8)(0x40 + Index);
  }
}

// Block byte n = 0x40 + n, mapped as the driver does; byte 27 is the
// platform query's answer.
constexpr const char *DistinctSupport =
    "46 47 00 00 00 00 00 48 40 41 00 42 43 00 44 45 49 4A 4B 4C 4D 4E 4F 50 51 52 53 01 54 55 56 57 58 59 5A 5B 5D "
    "5E 5F";
// Equal to DistinctSupport except at byte 27, which is 00 instead of 01. In both, byte 0 is 46,
// taken from block byte 6, byte 8 is 40, taken from block byte 0, and block byte 28 (5C) does not
// appear at all.
constexpr const char *DistinctSupportNoAnswer =
    "46 47 00 00 00 00 00 48 40 41 00 42 43 00 44 45 49 4A 4B 4C 4D 4E 4F 50 51 52 53 00 54 55 56 57 58 59 5A 5B 5D "
    "5E 5F";

// Each expected text has 39 bytes. Four cases take away one thing the platform query depends on,
// and they differ from DistinctBlock in byte 27 alone. NoInfoBlock expects byte 27 to be zero as
// well, although it leaves the jumper and SMM communication as shipped: without the block the
// whole variable stays zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, EmuNotebookBoot,
    ::testing::Values(
        BootCase{"AsShipped", [](emu::Profile &) {},
                 "01 00 00 00 00 00 00 01 01 00 00 01 00 00 01 00 01 01 00 00 00 00 00 00 01 01 00 01 00 00 00 01 "
                 "00 00 00 00 00 01 01",
                 0},
        BootCase{"DistinctBlock", DistinctBlock, DistinctSupport, 0},
        BootCase{"NoJumper",
                 [](emu::Profile &P) {
                   DistinctBlock(P);
                   // The parsed struct is changed directly, so the parser's check of the jumper
                   // fields against each other does not run again.
                   P.HasClearPasswordJumper = false;
                 },
                 DistinctSupportNoAnswer, 0},
        BootCase{"NoSmmCommunication",
                 [](emu::Profile &P) {
                   DistinctBlock(P);
                   // With the protocol not installed the driver cannot put its query to the SMM
                   // side. The block is still copied, and only the answer is missing.
                   P.Protocols.Set("smm-communication", false);
                 },
                 DistinctSupportNoAnswer, 0},
        BootCase{"NoRegionTable",
                 [](emu::Profile &P) {
                   DistinctBlock(P);
                   // An empty list means that no regions are offered at all, as opposed to a
                   // region of 0 pages, which the parser refuses.
                   P.SmmRegionPages.clear();
                 },
                 DistinctSupportNoAnswer, 0},
        BootCase{"OnlyEntryZeroIsFree",
                 [](emu::Profile &P) {
                   DistinctBlock(P);
                   // One region of one page, at index 0. The expected result is the same as with
                   // no regions: byte 27 stays 0, so a table whose single entry is the first one
                   // does not lead to an answer.
                   P.SmmRegionPages = {1};
                 },
                 DistinctSupportNoAnswer, 0},
        BootCase{"NoInfoBlock", [](emu::Profile &P) { P.Protocols.Set("platform-info-block", false); },
                 "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                 "00 00 00 00 00 00 00",
                 0},
        BootCase{"SecurityState", [](emu::Profile &P) { P.SecurityState = 0x1A5; },
                 "01 00 00 00 00 00 00 01 01 00 00 01 00 00 01 00 01 01 00 00 00 00 00 00 01 01 00 01 00 00 00 01 "
                 "00 00 00 00 00 01 01",
                 0xA5},
        BootCase{"NoSecurityState", [](emu::Profile &P) {
                   // The same state as in the case before, where its low byte A5 is stored and the
                   // higher bits of 0x1A5 are dropped. Here the protocol that reports it is not
                   // installed, so byte 7 must be 0. With a state of zero the test could not tell
                   // the two apart.
                   P.SecurityState = 0x1A5;
                   P.Protocols.Set("security-state", false);
                 },
                 "01 00 00 00 00 00 00 01 01 00 00 01 00 00 01 00 01 01 00 00 00 00 00 00 01 01 00 01 00 00 00 01 "
                 "00 00 00 00 00 01 01",
                 0}),
    [](const ::testing::TestParamInfo<BootCase> &Info) { return std::string(Info.param.Name); });

}  // namespace
