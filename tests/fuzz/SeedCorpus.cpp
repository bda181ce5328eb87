// setup_fuzz_seeds DIR: writes the seed corpus of every fuzz target into
// DIR/<target>/, made from the real content and the default notebook: the
// requests the form browser sends and the answers its driver gives, its SMBIOS table and
// records, its NVRAM contents, its profile, the package lists it
// publishes (as packages and as whole exported lists), the identity
// fields it holds and the SMM messages its driver sends.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "emulator/hii/ConfigRouting.h"
#include "emulator/runtime/NvramFile.h"
#include "lib/DriverBindings.h"
#include "lib/SmmChannel.h"
#include "platform/SetupProtocols.h"
#include "tests/endtoend/BrowserRequests.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

class SeedWriter {
 public:
  explicit SeedWriter(fs::path Root) : Root_(std::move(Root)) {}

  void Add(const std::string &Target, const Bytes &Seed) {
    fs::create_directories(Root_ / Target);
    const fs::path File = Root_ / Target / ("seed-" + std::to_string(Count_[Target]++));
    std::ofstream Out(File, std::ios::binary | std::ios::trunc);
    Out.write(reinterpret_cast<const char *>(Seed.data()), (std::streamsize)Seed.size());
    if (!Out) {
      setup_fuzz::Fail(__FILE__, __LINE__, "the seed is written", File.string());
    }
  }

 private:
  fs::path Root_;
  std::map<std::string, size_t> Count_;
};

Bytes Prefixed(uint8_t First, const Bytes &Rest) {
  Bytes Out{First};
  Out.insert(Out.end(), Rest.begin(), Rest.end());
  return Out;
}

Bytes Ucs2Bytes(const std::u16string &Text) {
  Bytes Out;
  for (char16_t Unit : Text) {
    Out.push_back((uint8_t)Unit);
    Out.push_back((uint8_t)(Unit >> 8));
  }
  return Out;
}

Bytes ReadFile(const fs::path &Path) {
  std::ifstream In(Path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

// The requests the form browser sends when it opens each form set, and the
// answers ExtractConfig gives them (the configurations RouteConfig takes).
void AddConfigStrings(emu::Machine &Machine, SeedWriter &Seeds) {
  const EFI_HII_CONFIG_ROUTING_PROTOCOL *Routing = emu::ConfigRoutingProtocol();
  const std::vector<std::u16string> Requests = browser_requests::Record(Machine);
  if (Requests.empty()) {
    setup_fuzz::Fail(__FILE__, __LINE__, "the browser sends requests", "");
  }
  for (std::u16string Request : Requests) {
    Seeds.Add("config_string", Ucs2Bytes(Request));
    Seeds.Add("routing", Prefixed(0, Ucs2Bytes(Request)));
    EFI_STRING Progress = nullptr;
    EFI_STRING Results = nullptr;
    if (!EFI_ERROR(Routing->ExtractConfig(Routing, (CHAR16 *)Request.data(), &Progress, &Results))) {
      const std::u16string Answer((const char16_t *)Results);
      Machine.BootServices()->FreePool(Results);
      Seeds.Add("config_string", Ucs2Bytes(Answer));
      Seeds.Add("routing", Prefixed(1, Ucs2Bytes(Answer)));
    }
  }
}

void AddSmbios(emu::Machine &Machine, SeedWriter &Seeds) {
  const Bytes &Table = Machine.Smbios().Table();
  Seeds.Add("system_info_refresh", Table);
  for (const emu::SmbiosRecordSpan &Record : Machine.Smbios().Records()) {
    Seeds.Add("smbios_reader", Bytes(Table.begin() + (std::ptrdiff_t)Record.Offset,
                                     Table.begin() + (std::ptrdiff_t)(Record.Offset + Record.Size)));
  }
}

void AddNvram(emu::Machine &Machine, SeedWriter &Seeds) {
  std::vector<emu::Variable> NonVolatile;
  for (const emu::Variable &Each : Machine.Variables().Variables()) {
    if ((Each.Attributes & EFI_VARIABLE_NON_VOLATILE) != 0) {
      NonVolatile.push_back(Each);
      Seeds.Add("nvram", emu::nvram::Encode({Each}));
    }
  }
  Seeds.Add("nvram", emu::nvram::Encode(NonVolatile));
  Seeds.Add("nvram", emu::nvram::Encode({}));
}

void AddProfiles(SeedWriter &Seeds) {
  Seeds.Add("profile", ReadFile(setup_fuzz::kProfileDir + "/notebook.profile"));
  Bytes Records = ReadFile(setup_fuzz::kProfileDir + "/notebook-smbios.txt");
  const std::string Section = "[smbios]\n";
  Records.insert(Records.begin(), Section.begin(), Section.end());
  Seeds.Add("profile", Records);
}

// Every form and string package of every published list; the first byte
// picks the decoder (even: forms, odd: strings).
void AddPackages(emu::Machine &Machine, SeedWriter &Seeds) {
  for (const emu::HiiPackageList &List : Machine.Hii().PackageLists()) {
    for (const emu::HiiPackage &Package : List.Packages) {
      if (Package.Type == EFI_HII_PACKAGE_FORMS) {
        Seeds.Add("content", Prefixed(0, Package.Bytes));
      } else if (Package.Type == EFI_HII_PACKAGE_STRINGS) {
        Seeds.Add("content", Prefixed(1, Package.Bytes));
      }
    }
  }
}

// A package list of Packages under Guid, with its end package.
Bytes PackageList(const EFI_GUID &Guid, const Bytes &Packages) {
  Bytes Export(sizeof(EFI_HII_PACKAGE_LIST_HEADER), 0);
  std::memcpy(Export.data(), &Guid, sizeof(EFI_GUID));
  Export.insert(Export.end(), Packages.begin(), Packages.end());
  Export.insert(Export.end(), {4, 0, 0, EFI_HII_PACKAGE_END});
  const uint32_t Length = (uint32_t)Export.size();
  std::memcpy(Export.data() + sizeof(EFI_GUID), &Length, sizeof(Length));
  return Export;
}

Bytes FormsPackage(const Bytes &Ifr) {
  const uint32_t Length = (uint32_t)(Ifr.size() + 4);
  Bytes Package{(uint8_t)Length, (uint8_t)(Length >> 8), (uint8_t)(Length >> 16), EFI_HII_PACKAGE_FORMS};
  Package.insert(Package.end(), Ifr.begin(), Ifr.end());
  return Package;
}

// The forms IFR cut at opcode boundaries into pieces of about Budget
// bytes, each after the package's first opcode (its form set): the scan
// costs what its IFR is long, and whole forms run to 50 KB.
std::vector<Bytes> IfrPieces(const Bytes &Package, size_t Budget) {
  std::vector<Bytes> Pieces;
  Bytes First;
  Bytes Piece;
  for (size_t At = 4; At + 2 <= Package.size();) {
    const size_t Length = Package[At + 1] & 0x7F;
    if (Length < 2 || Length > Package.size() - At) {
      break;
    }
    const Bytes Op(Package.begin() + (std::ptrdiff_t)At, Package.begin() + (std::ptrdiff_t)(At + Length));
    if (First.empty()) {
      First = Op;
    }
    if (Piece.size() + Length > Budget) {
      Pieces.push_back(Piece);
      Piece = First;
    }
    Piece.insert(Piece.end(), Op.begin(), Op.end());
    At += Length;
  }
  Pieces.push_back(Piece);
  return Pieces;
}

// The package lists the driver publishes, for the IFR scan of the custom
// defaults (the first byte 0: no allocation fails): each form set's
// forms in pieces, and the first piece once more after a GUID package, as
// the walk meets other packages before the forms.
void AddExportedLists(emu::Machine &Machine, SeedWriter &Seeds) {
  for (const emu::HiiPackageList &List : Machine.Hii().PackageLists()) {
    bool First = true;
    for (const emu::HiiPackage &Package : List.Packages) {
      if (Package.Type != EFI_HII_PACKAGE_FORMS) {
        continue;
      }
      for (const Bytes &Piece : IfrPieces(Package.Bytes, 3000)) {
        const Bytes Forms = FormsPackage(Piece);
        Seeds.Add("custom_defaults", Prefixed(0, PackageList(List.Guid, Forms)));
        if (First) {
          Bytes Both{20, 0, 0, EFI_HII_PACKAGE_TYPE_GUID};
          Both.insert(Both.end(), (const uint8_t *)&List.Guid, (const uint8_t *)&List.Guid + sizeof(EFI_GUID));
          Both.insert(Both.end(), Forms.begin(), Forms.end());
          Seeds.Add("custom_defaults", Prefixed(0, PackageList(List.Guid, Both)));
          First = false;
        }
      }
    }
  }
}

// The identity fields as the notebook holds them (record, offset in
// bytes, size in characters, clear hint), each with the answers a user
// gives: new text, enter, escape, a single space; and each field filled
// to its end with no terminator.
void AddIdentityFields(emu::Machine &Machine, SeedWriter &Seeds) {
  const struct {
    const char16_t *Record;
    const EFI_GUID *Guid;
    uint16_t Offset;
    uint16_t FieldChars;
    bool Hint;
  } Fields[] = {
      {u"FactoryConfig", &gFactoryVariableGuid, 0, 250, false}, {u"BuildId", &gFactoryVariableGuid, 0, 55, true},
      {u"KQ_MUD", &gFactoryVariableGuid, 0, 33, true},          {u"KQ_MUD", &gFactoryVariableGuid, 66, 49, true},
      {u"KQ_MUD", &gFactoryVariableGuid, 164, 49, true},        {u"KQ_MUD", &gFactoryVariableGuid, 262, 15, true},
      {u"KQ_MUD", &gFactoryVariableGuid, 292, 41, true},        {u"KQ_TAGS", &gSetupVariableGuid, 0, 81, true},
      {u"KQ_TAGS", &gSetupVariableGuid, 162, 81, true},
  };
  const std::u16string Answers[] = {u"NEW-VALUE", u"", u"", u" "};
  for (const auto &Field : Fields) {
    const emu::Variable *Record = Machine.Variables().Find(Field.Record, *Field.Guid);
    Bytes Contents(2u * Field.FieldChars, 0);
    if (Record != nullptr && Record->Data.size() > Field.Offset) {
      const size_t Take = std::min(Contents.size(), Record->Data.size() - Field.Offset);
      std::copy_n(Record->Data.begin() + Field.Offset, Take, Contents.begin());
    }
    for (uint8_t Kind = 0; Kind < 4; Kind++) {
      const uint8_t Flags = (uint8_t)((Field.Hint ? 1 : 0) | ((Kind == 3 ? 0 : Kind) << 1));
      Bytes Seed{Flags, 0, (uint8_t)Field.FieldChars, (uint8_t)(Field.FieldChars >> 8), 0,
                 (uint8_t)Field.FieldChars, (uint8_t)(Field.FieldChars >> 8)};
      Seed.insert(Seed.end(), Contents.begin(), Contents.end());
      const Bytes Typed = Ucs2Bytes(Answers[Kind]);
      Seed.insert(Seed.end(), Typed.begin(), Typed.end());
      Seeds.Add("edit_text_popup", Seed);
    }
    Seeds.Add("edit_text_popup", {(uint8_t)(8 | (Field.Hint ? 1 : 0) | (1 << 1)), 0, (uint8_t)Field.FieldChars,
                                  (uint8_t)(Field.FieldChars >> 8), 0, 0, 0});
  }
}

// The messages in the form the SMM target takes them (its first byte the
// case): the platform queries and each identity command with a text.
void AddSmmMessages(SeedWriter &Seeds) {
  for (uint8_t Query : {SMM_QUERY_PLATFORM_SUPPORT, SMM_QUERY_PASSWORD_JUMPER}) {
    Seeds.Add("smm_handlers", {0, Query, 0});
  }
  const std::u16string Texts[] = {u"0123456789ABCDEF", u"R70", u""};
  for (uint8_t Command :
       {SMM_IDENTITY_SUBMIT_FEATURE_BYTE, SMM_IDENTITY_STORE_FACTORY_CONFIG, SMM_IDENTITY_STORE_BUILD_ID}) {
    for (const std::u16string &Text : Texts) {
      Bytes Request(sizeof(SMM_IDENTITY_REQUEST), 0);
      Request[0] = Command;
      Bytes Seed = Prefixed(2, Request);
      Bytes Units = Ucs2Bytes(Text + u'\0');
      Seed.insert(Seed.end(), Units.begin(), Units.end());
      Seeds.Add("smm_handlers", Seed);
    }
    Bytes Raw(sizeof(SMM_IDENTITY_REQUEST), 0);
    Raw[0] = Command;
    Seeds.Add("smm_handlers", Prefixed(1, Raw));
  }
  Seeds.Add("smm_handlers", {3, 0, 0});
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: setup_fuzz_seeds DIR\n");
    return 2;
  }
  SeedWriter Seeds{fs::path(argv[1])};
  std::unique_ptr<emu::Machine> Machine = setup_fuzz::BootDefaultNotebook();
  AddConfigStrings(*Machine, Seeds);
  AddSmbios(*Machine, Seeds);
  AddNvram(*Machine, Seeds);
  AddProfiles(Seeds);
  AddPackages(*Machine, Seeds);
  AddExportedLists(*Machine, Seeds);
  AddIdentityFields(*Machine, Seeds);
  AddSmmMessages(Seeds);
  return 0;
}
