// setup_emulator_answers: the emulated notebook's answers to the calls
// that the OVMF probe made (firmware/apps/ProbeConfigAccess.h), for the
// same variables.
//
//   setup_emulator_answers SERIAL-LOG
//
// Reads the probe's REQ, VAR and VARDATA lines from the serial console of
// an OVMF run, boots the default emulated notebook without NVRAM, gives
// every store's variable the bytes and attributes it had in OVMF (and
// deletes the ones OVMF had none of), then makes the probe's calls through
// the notebook's Config Routing and the Main form set's Config Access and
// prints the answers in the probe's format, each text whole on one line:
//   EXTRACT <n> <status> <progress>, RESULT <n> <results>,
//   ROUTE <n> ..., ROUTE-VALUES <n> ..., EXTRACT-HEADER <n> ...,
//   RESULT-HEADER <n> <results>, REFUSAL <n> <call> <status> <progress>,
//   CALLBACK <text mode> <id> <status>
// Exits 1 when the log holds no request or the notebook does not boot.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "emulator/program/Boot.h"
#include "emulator/support/Hex.h"
#include "emulator/support/Ucs2.h"
#include "platform/DevicePath.h"
#include "platform/HiiConfigAccess.h"
#include "platform/HiiConfigRouting.h"
#include "platform/SetupProtocols.h"

namespace {

struct StoreVariable {
  UINT32 Attributes = 0;
  std::vector<UINT8> Bytes;
};

// A refusal case of the probe (ProbeRoutingRefusals.h).
struct RefusalCase {
  bool Route = false;
  std::string Text;
};

struct ProbedStore {
  std::string Request;
  std::optional<StoreVariable> Variable;  // none: OVMF had no variable
};

std::vector<UINT8> BytesOfHex(const std::string &Hex) {
  std::vector<UINT8> Bytes;
  for (std::size_t At = 0; At + 1 < Hex.size(); At += 2) {
    Bytes.push_back(static_cast<UINT8>(emu::HexDigitValue(Hex[At]) * 16 + emu::HexDigitValue(Hex[At + 1])));
  }
  return Bytes;
}

// The probe's lines of the log, by store number, and its refusal cases.
std::map<unsigned, ProbedStore> ReadProbeLog(std::istream &Log, std::map<unsigned, RefusalCase> *Refusals) {
  std::map<unsigned, ProbedStore> Stores;
  std::map<unsigned, std::string> Data;
  std::string Line;
  while (std::getline(Log, Line)) {
    std::istringstream Words(Line);
    std::string Tag, Rest;
    unsigned Index = 0;
    if (!(Words >> Tag >> Index)) {
      continue;
    }
    if (Tag == "REQ" && Words >> Rest) {
      Stores[Index].Request += Rest;
    } else if (Tag == "VAR" && Words >> Rest && Rest != "NONE" && Rest != "UNREADABLE") {
      Stores[Index].Variable = StoreVariable{static_cast<UINT32>(std::stoul(Rest, nullptr, 16)), {}};
    } else if (Tag == "VARDATA" && Words >> Rest) {
      Data[Index] += Rest;
    } else if (Tag == "REFUSAL-REQ" && Words >> Rest) {
      (*Refusals)[Index].Text += Rest;
    } else if (Tag == "REFUSAL" && Words >> Rest) {
      (*Refusals)[Index].Route = Rest == "ROUTE";
    }
  }
  for (auto &[Index, Hex] : Data) {
    if (Stores[Index].Variable) {
      Stores[Index].Variable->Bytes = BytesOfHex(Hex);
    }
  }
  return Stores;
}

// The value of Key ("GUID=", "NAME=") in a request header.
std::string HeaderValue(const std::string &Request, const std::string &Key) {
  const std::size_t Start = Request.find(Key);
  if (Start == std::string::npos) {
    return {};
  }
  const std::size_t End = Request.find('&', Start);
  return Request.substr(Start + Key.size(), End == std::string::npos ? std::string::npos : End - Start - Key.size());
}

void StoreNameAndGuid(const std::string &Request, std::u16string *Name, EFI_GUID *Guid) {
  const std::vector<UINT8> GuidBytes = BytesOfHex(HeaderValue(Request, "GUID="));
  *Guid = {};
  std::copy(GuidBytes.begin(), GuidBytes.begin() + std::min(GuidBytes.size(), sizeof(EFI_GUID)),
            reinterpret_cast<UINT8 *>(Guid));
  const std::vector<UINT8> NameBytes = BytesOfHex(HeaderValue(Request, "NAME="));
  Name->clear();
  for (std::size_t At = 0; At + 1 < NameBytes.size(); At += 2) {
    Name->push_back(static_cast<char16_t>(NameBytes[At] << 8 | NameBytes[At + 1]));
  }
}

std::string StatusText(EFI_STATUS Status) { return emu::HexNumber(Status); }

void PrintStatusLine(const char *Tag, unsigned Index, EFI_STATUS Status, const CHAR16 *Progress,
                     const CHAR16 *Start) {
  std::cout << Tag << ' ' << Index << ' ' << StatusText(Status) << ' '
            << (Progress == nullptr ? 0 : Progress - Start) << '\n';
}

// ExtractConfig of the request's header alone.
void AnswerHeaderOnly(EFI_HII_CONFIG_ROUTING_PROTOCOL *Routing, EFI_BOOT_SERVICES *BS, unsigned Index,
                      const std::string &Request) {
  std::u16string Header = emu::Ucs2FromUtf8(Request.substr(0, Request.find("&OFFSET="))).Text;
  EFI_STRING Progress = Header.data();
  EFI_STRING Results = nullptr;
  EFI_STATUS Status = Routing->ExtractConfig(Routing, Header.data(), &Progress, &Results);
  PrintStatusLine("EXTRACT-HEADER", Index, Status, Progress, Header.data());
  if (Status == EFI_SUCCESS && Results != nullptr) {
    std::cout << "RESULT-HEADER " << Index << ' ' << emu::Utf8FromUcs2(reinterpret_cast<const char16_t *>(Results))
              << '\n';
    BS->FreePool(Results);
  }
}

// The probe's store calls, for one store.
void AnswerStore(EFI_HII_CONFIG_ROUTING_PROTOCOL *Routing, EFI_BOOT_SERVICES *BS, unsigned Index,
                 const std::string &Request) {
  std::u16string Text = emu::Ucs2FromUtf8(Request).Text;
  EFI_STRING Progress = Text.data();
  EFI_STRING Results = nullptr;
  EFI_STATUS Status = Routing->ExtractConfig(Routing, Text.data(), &Progress, &Results);
  PrintStatusLine("EXTRACT", Index, Status, Progress, Text.data());
  if (Status != EFI_SUCCESS || Results == nullptr) {
    return;
  }
  std::u16string Answer(reinterpret_cast<const char16_t *>(Results));
  BS->FreePool(Results);
  std::cout << "RESULT " << Index << ' ' << emu::Utf8FromUcs2(Answer) << '\n';
  Progress = Answer.data();
  Status = Routing->RouteConfig(Routing, Answer.data(), &Progress);
  PrintStatusLine("ROUTE", Index, Status, Progress, Answer.data());
  std::u16string Values = Answer.substr(0, Answer.find(u"&GUID="));
  Progress = Values.data();
  Status = Routing->RouteConfig(Routing, Values.data(), &Progress);
  PrintStatusLine("ROUTE-VALUES", Index, Status, Progress, Values.data());
}

// The probe's refusal cases, through the emulated routing.
void AnswerRefusals(EFI_HII_CONFIG_ROUTING_PROTOCOL *Routing, EFI_BOOT_SERVICES *BS,
                    const std::map<unsigned, RefusalCase> &Refusals) {
  for (const auto &[Index, Case] : Refusals) {
    std::u16string Text = emu::Ucs2FromUtf8(Case.Text).Text;
    EFI_STRING Progress = Text.data();
    EFI_STRING Results = nullptr;
    EFI_STATUS Status = Case.Route ? Routing->RouteConfig(Routing, Text.data(), &Progress)
                                   : Routing->ExtractConfig(Routing, Text.data(), &Progress, &Results);
    std::cout << "REFUSAL " << Index << (Case.Route ? " ROUTE " : " EXTRACT ") << StatusText(Status) << ' '
              << (Progress == nullptr ? 0 : Progress - Text.data()) << '\n';
    if (Results != nullptr) {
      BS->FreePool(Results);
    }
  }
}

// The Config Access instance on the handle whose device path is the Main
// form set's vendor node.
EFI_HII_CONFIG_ACCESS_PROTOCOL *MainConfigAccess(EFI_BOOT_SERVICES *BS) {
  UINTN Count = 0;
  EFI_HANDLE *Handles = nullptr;
  if (BS->LocateHandleBuffer(ByProtocol, &gEfiHiiConfigAccessProtocolGuid, nullptr, &Count, &Handles) != EFI_SUCCESS) {
    return nullptr;
  }
  EFI_HII_CONFIG_ACCESS_PROTOCOL *Found = nullptr;
  for (UINTN Index = 0; Index < Count && Found == nullptr; Index++) {
    VENDOR_DEVICE_PATH *Path = nullptr;
    if (BS->HandleProtocol(Handles[Index], &gEfiDevicePathProtocolGuid, reinterpret_cast<VOID **>(&Path)) ==
            EFI_SUCCESS &&
        Path->Header.Type == HARDWARE_DEVICE_PATH && Path->Header.SubType == HW_VENDOR_DP &&
        GuidEquals(Path->Guid, gMainFormSetGuid)) {
      BS->HandleProtocol(Handles[Index], &gEfiHiiConfigAccessProtocolGuid, reinterpret_cast<VOID **>(&Found));
    }
  }
  BS->FreePool(Handles);
  return Found;
}

struct CallbackCase {
  UINT8 TextMode;
  EFI_QUESTION_ID QuestionId;
};
// The probe's cases (ProbeConfigAccess.cpp), in its order.
constexpr CallbackCase CallbackCases[] = {{1, 0x3002}, {0, 0x3002}, {0, 0x7FFF}};

void SetTextMode(EFI_RUNTIME_SERVICES *RT, UINT8 Value) {
  RT->SetVariable(u"KQ_IsTextModeUefiDriver", &gSetupVariableGuid,
                  EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, sizeof(Value), &Value);
}

void AnswerCallbacks(EFI_BOOT_SERVICES *BS, EFI_RUNTIME_SERVICES *RT) {
  EFI_HII_CONFIG_ACCESS_PROTOCOL *Main = MainConfigAccess(BS);
  if (Main == nullptr) {
    std::cout << "PROBE FAIL CALLBACK-ACCESS\n";
    return;
  }
  for (const CallbackCase &Case : CallbackCases) {
    SetTextMode(RT, Case.TextMode);
    EFI_IFR_TYPE_VALUE Value{};
    Value.u8 = 1;
    EFI_BROWSER_ACTION_REQUEST Request = EFI_BROWSER_ACTION_REQUEST_NONE;
    const EFI_STATUS Status =
        Main->Callback(Main, EFI_BROWSER_ACTION_CHANGED, Case.QuestionId, EFI_IFR_TYPE_NUM_SIZE_8, &Value, &Request);
    std::cout << "CALLBACK " << unsigned{Case.TextMode} << " " << emu::HexNumber(Case.QuestionId) << ' '
              << StatusText(Status) << '\n';
  }
  SetTextMode(RT, 1);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::cerr << "usage: setup_emulator_answers SERIAL-LOG\n";
    return 2;
  }
  std::ifstream Log(argv[1]);
  std::map<unsigned, RefusalCase> Refusals;
  const std::map<unsigned, ProbedStore> Stores = ReadProbeLog(Log, &Refusals);
  if (Stores.empty()) {
    std::cerr << "setup_emulator_answers: no REQ lines in " << argv[1] << '\n';
    return 1;
  }
  setupsim::Options Options;
  Options.VolatileOnly = true;
  std::ostringstream Info;
  std::unique_ptr<emu::Machine> Machine = setupsim::MakeMachine(Options, Info);
  if (Machine == nullptr || !setupsim::BootUntilSettled(*Machine, false, Info, [](emu::Machine &, EFI_STATUS) {})) {
    std::cerr << "setup_emulator_answers: the emulated notebook did not boot\n" << Info.str();
    return 1;
  }
  EFI_BOOT_SERVICES *BS = Machine->BootServices();
  EFI_RUNTIME_SERVICES *RT = Machine->RuntimeServices();
  for (const auto &[Index, Store] : Stores) {
    std::u16string Name;
    EFI_GUID Guid;
    StoreNameAndGuid(Store.Request, &Name, &Guid);
    if (Store.Variable) {
      RT->SetVariable(reinterpret_cast<CHAR16 *>(Name.data()), &Guid, Store.Variable->Attributes,
                      Store.Variable->Bytes.size(), const_cast<UINT8 *>(Store.Variable->Bytes.data()));
    } else {
      RT->SetVariable(reinterpret_cast<CHAR16 *>(Name.data()), &Guid, 0, 0, nullptr);
    }
  }
  EFI_HII_CONFIG_ROUTING_PROTOCOL *Routing = nullptr;
  BS->LocateProtocol(&gEfiHiiConfigRoutingProtocolGuid, nullptr, reinterpret_cast<VOID **>(&Routing));
  bool RefusalsAnswered = false;
  for (const auto &[Index, Store] : Stores) {
    AnswerStore(Routing, BS, Index, Store.Request);
    if (!RefusalsAnswered) {
      RefusalsAnswered = true;
      AnswerRefusals(Routing, BS, Refusals);
    }
    AnswerHeaderOnly(Routing, BS, Index, Store.Request);
  }
  AnswerCallbacks(BS, RT);
  return 0;
}
