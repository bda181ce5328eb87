// A small form set and a driver that stands in for a Config Access
// instance, on a powered-on emulated machine with Config Routing installed:
// what the routing's and the browser engine's tests run on.
//
// The form set (stores under kStoreGuid unless said otherwise):
//   Alpha (id 1, 6 bytes), Beta (id 2, 2 bytes, kOtherStoreGuid), Gamma
//   (id 3, 4 bytes, no question bound to it).
//   form 1:
//     one-of   0x0011 Alpha[0]      options 0, 1 (default), 2; callback
//     gray-out-if 0x0011 == 2:
//       checkbox 0x0012 Alpha[2]    default on; callback
//     suppress-if (0x0011 == 0 AND NOT 0x0012 == 1) OR FALSE:
//       text; numeric 0x0013 Alpha[3..4]  UINT16 1..1000, default 30
//     gray-out-if 0x7777 == 0 (no such question):
//       action 0x1001; callback
//     ref 0x0002 to form 2; callback
//   form 2:
//     checkbox 0x0021 Alpha[5]      no default flag; callback
//     disable-if TRUE: numeric 0x001E Beta[0], 0x001F Beta[1], 0x0020
//       Alpha[0] (mirrors; the last binds the one-of's byte a second time)
//   No question covers Alpha[1].
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/compiler/FormEncoder.h"
#include "emulator/hii/ConfigRouting.h"
#include "emulator/support/Ucs2.h"
#include "platform/HiiConfigAccess.h"
#include "tests/emulator/EmulatorFixture.h"

namespace emu_test {

namespace model = setupcc::model;

inline constexpr EFI_GUID kFormSetGuid = {0x5C1A3E27, 0x9D04, 0x4B8E, {0xA1, 0x6F, 0x23, 0x7C, 0x90, 0xD4, 0x18, 0xB2}};
// Alpha and Gamma share this GUID, so a store is identified only by GUID and name together.
inline constexpr EFI_GUID kStoreGuid = {0xFB3B9ECE, 0x4ABA, 0x4933, {0xB4, 0x9D, 0xB4, 0xD6, 0x7D, 0x89, 0x23, 0x51}};
inline constexpr EFI_GUID kOtherStoreGuid = {0x20AB3EB1, 0x3C8F, 0x4A4C, {0xB8, 0x7E, 0x37, 0x24, 0x26, 0x06, 0x6D, 0x97}};
inline constexpr EFI_GUID kDriverPathGuid = {0x4D2B0B66, 0x3C1E, 0x4115, {0xB8, 0x10, 0x30, 0xEF, 0x86, 0x69, 0xEB, 0x08}};
inline constexpr EFI_GUID kOtherPathGuid = {0x61F90F18, 0x922D, 0x4F5A, {0xBA, 0x21, 0x5D, 0x11, 0xED, 0x8D, 0xD1, 0xD5}};
inline constexpr EFI_GUID kListGuid = {0x0C6E6F9A, 0x5B2D, 0x4E8B, {0x9B, 0x3E, 0x11, 0x42, 0x7A, 0x6C, 0xD0, 0x55}};

// These ids link a question header to its VarStore; a question and its store have to use the same
// one.
inline constexpr UINT16 kAlpha = 1, kBeta = 2, kGamma = 3;
inline constexpr UINT16 kLevel = 0x0011, kEnabled = 0x0012, kTimeout = 0x0013, kRun = 0x1001, kMore = 0x0002,
                        kMode = 0x0021, kMirrorLow = 0x001E, kMirrorHigh = 0x001F, kMirrorLevel = 0x0020;

// ---------------------------------------------------------------------------
// IFR of the form set

inline setupcc::Guid ModelGuid(const EFI_GUID &Guid) {
  setupcc::Guid Out;
  // A byte copy keeps the GUID's memory layout, which is also the order Hex writes it in.
  std::memcpy(Out.bytes.data(), &Guid, sizeof(Guid));
  return Out;
}

// The question id doubles as the prompt's string id. The fixture's package list has no string
// package, so these prompts have no text behind them.
inline model::QuestionHeader Question(UINT16 Id, UINT16 Store, UINT16 Offset, UINT8 Flags = 0) {
  return model::QuestionHeader{Id, 0, Id, Store, Offset, Flags};
}

inline model::Expr EqIdVal(UINT16 Id, UINT16 Value) { return model::Expr{model::Expr::Kind::EqIdVal, Id, Value, {}}; }
// Makes operator and constant nodes; their id and value are zero, and an operator's operands are
// evaluated from this list.
inline model::Expr Op(model::Expr::Kind Kind, std::vector<model::Expr> Operands = {}) {
  return model::Expr{Kind, 0, 0, std::move(Operands)};
}

inline model::Statement If(model::Condition::Kind Kind, model::Expr Test, std::vector<model::Statement> Body) {
  return {model::Condition{Kind, std::move(Test), std::move(Body)}};
}

// Builds a decimal numeric with step 1. Without a Default the node gets no default entry, as for
// the mirrors in form 2.
inline model::Statement Numeric(model::QuestionHeader Header, UINT8 SizeFlags, UINT64 Min, UINT64 Max,
                                std::optional<UINT64> Default = std::nullopt) {
  // The cast is needed because the OR yields an int, which braces would refuse to narrow to UINT8.
  model::Numeric Node{{Header, (UINT8)(SizeFlags | EFI_IFR_DISPLAY_UINT_DEC), Min, Max, 1}, {}};
  if (Default) {
    // The default's value type follows the question's width; the callers here pass only the
    // one-byte and two-byte sizes.
    UINT8 Type = SizeFlags == EFI_IFR_NUMERIC_SIZE_2 ? EFI_IFR_TYPE_NUM_SIZE_16 : EFI_IFR_TYPE_NUM_SIZE_8;
    Node.defaults.push_back({EFI_HII_DEFAULT_CLASS_STANDARD, {Type, *Default}});
  }
  return {Node};
}

inline model::FormSet FixtureFormSet() {
  using Kind = model::Condition::Kind;
  using E = model::Expr::Kind;
  // No size flag is given because EFI_IFR_NUMERIC_SIZE_1 is zero, so this is a one-byte question
  // with the range 0 to 2.
  model::OneOf Level{{Question(kLevel, kAlpha, 0, EFI_IFR_FLAG_CALLBACK), EFI_IFR_DISPLAY_UINT_DEC, 0, 2, 1}, {}, {}};
  for (UINT8 Value = 0; Value < 3; Value++) {
    // The option's text id equals its value, and value 1 alone carries the default flag.
    Level.options.push_back({Value, (UINT8)(Value == 1 ? EFI_IFR_OPTION_DEFAULT : 0), {EFI_IFR_TYPE_NUM_SIZE_8, Value}});
  }
  model::CheckBox Enabled{Question(kEnabled, kAlpha, 2, EFI_IFR_FLAG_CALLBACK), EFI_IFR_CHECKBOX_DEFAULT, {}};
  model::CheckBox Mode{Question(kMode, kAlpha, 5, EFI_IFR_FLAG_CALLBACK), 0, {}};

  model::Form First{1, 1, {}};
  First.body.push_back({Level});
  First.body.push_back(If(Kind::GrayOutIf, EqIdVal(kLevel, 2), {{Enabled}}));
  // With 0x0011 at 0 and 0x0012 at 0 the AND holds and the body is suppressed; setting 0x0012 to 1
  // or 0x0011 to 1 shows it again. The OR with FALSE never changes the result but puts both
  // operators into the expression.
  First.body.push_back(If(Kind::SuppressIf,
                          Op(E::Or, {Op(E::And, {EqIdVal(kLevel, 0), Op(E::Not, {EqIdVal(kEnabled, 1)})}),
                                     Op(E::False)}),
                          {{model::Text{7, 0, 8}},
                           Numeric(Question(kTimeout, kAlpha, 3), EFI_IFR_NUMERIC_SIZE_2, 1, 1000, 30)}));
  // Store 0 with offset 0xFFFF marks a question without storage; the ref below uses the same pair.
  First.body.push_back(
      If(Kind::GrayOutIf, EqIdVal(0x7777, 0), {{model::Action{Question(kRun, 0, 0xFFFF, EFI_IFR_FLAG_CALLBACK), 0}}}));
  First.body.push_back({model::Ref{Question(kMore, 0, 0xFFFF, EFI_IFR_FLAG_CALLBACK), 2}});

  model::Form Second{2, 2, {}};
  Second.body.push_back({Mode});
  // The condition is constantly true, so the mirrors are never usable on the form, yet their
  // headers still bind Beta's two bytes and Alpha[0].
  Second.body.push_back(If(Kind::DisableIf, Op(E::True),
                           {Numeric(Question(kMirrorLow, kBeta, 0), EFI_IFR_NUMERIC_SIZE_1, 0, 255),
                            Numeric(Question(kMirrorHigh, kBeta, 1), EFI_IFR_NUMERIC_SIZE_1, 0, 255),
                            Numeric(Question(kMirrorLevel, kAlpha, 0), EFI_IFR_NUMERIC_SIZE_1, 0, 255)}));

  model::FormSet Set;
  Set.guid = ModelGuid(kFormSetGuid);
  Set.title = 1;
  Set.body.push_back({model::DefaultStore{0, EFI_HII_DEFAULT_CLASS_STANDARD}});
  Set.body.push_back({model::VarStore{ModelGuid(kStoreGuid), kAlpha, 6, "Alpha"}});
  Set.body.push_back({model::VarStore{ModelGuid(kOtherStoreGuid), kBeta, 2, "Beta"}});
  // Gamma repeats Alpha's GUID under another id and name, so a lookup by GUID alone would be
  // ambiguous.
  Set.body.push_back({model::VarStore{ModelGuid(kStoreGuid), kGamma, 4, "Gamma"}});
  Set.body.push_back({First});
  Set.body.push_back({Second});
  return Set;
}

// A package list of the given packages and the end package.
inline std::vector<UINT8> PackageList(const EFI_GUID &Guid, const std::vector<std::vector<UINT8>> &Packages) {
  // The header's space is reserved here and written at the end, when the list's full length,
  // header and end package included, is known.
  std::vector<UINT8> List(sizeof(EFI_HII_PACKAGE_LIST_HEADER), 0);
  for (const std::vector<UINT8> &Package : Packages) {
    List.insert(List.end(), Package.begin(), Package.end());
  }
  const UINT8 End[4] = {0x04, 0x00, 0x00, EFI_HII_PACKAGE_END};
  List.insert(List.end(), End, End + 4);
  EFI_HII_PACKAGE_LIST_HEADER Header{Guid, (UINT32)List.size()};
  std::memcpy(List.data(), &Header, sizeof(Header));
  return List;
}

// ---------------------------------------------------------------------------
// Configuration strings, written out independently of the emulator's code

inline std::u16string Hex(const void *Bytes, std::size_t Size) {
  // Writes two lower-case digits per byte in memory order; Digits has a third place for the
  // terminator snprintf adds.
  std::u16string Out;
  char Digits[3];
  for (std::size_t Index = 0; Index < Size; Index++) {
    std::snprintf(Digits, sizeof(Digits), "%02x", static_cast<const UINT8 *>(Bytes)[Index]);
    Out += (char16_t)Digits[0];
    Out += (char16_t)Digits[1];
  }
  return Out;
}

// Writes each UTF-16 unit as four digits with the high byte first, so "A" becomes 0041. Passing
// the text straight to Hex on a little-endian machine would give 4100.
inline std::u16string NameHex(std::u16string_view Name) {
  std::u16string Out;
  for (char16_t Unit : Name) {
    UINT8 Big[2] = {(UINT8)(Unit >> 8), (UINT8)Unit};
    Out += Hex(Big, 2);
  }
  return Out;
}

// A vendor hardware node with Guid, then the end node.
inline std::vector<UINT8> VendorPath(const EFI_GUID &Guid) {
  // The node length 20 is the four-byte node header plus the 16-byte GUID, stored low byte first.
  // With the four-byte end node the path is 24 bytes, or 48 digits in a PATH field.
  std::vector<UINT8> Path = {HARDWARE_DEVICE_PATH, HW_VENDOR_DP, 20, 0};
  const UINT8 *Bytes = reinterpret_cast<const UINT8 *>(&Guid);
  Path.insert(Path.end(), Bytes, Bytes + sizeof(Guid));
  Path.insert(Path.end(), {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0});
  return Path;
}

// Joins the three fields without a trailing '&', so whatever a caller appends has to begin with
// one. For Alpha the name field reads NAME=0041006c007000680061.
inline std::u16string Header(const EFI_GUID &Guid, std::u16string_view Name, const EFI_GUID &PathGuid) {
  std::vector<UINT8> Path = VendorPath(PathGuid);
  return u"GUID=" + Hex(&Guid, sizeof(Guid)) + u"&NAME=" + NameHex(Name) + u"&PATH=" + Hex(Path.data(), Path.size());
}

// Allocates from the current machine's pool, since the result is handed out through ExtractConfig
// and its receiver has to be able to free it as pool memory. "Alpha" takes 12 bytes with its
// terminator. Returns null if the allocation fails.
inline CHAR16 *PoolCopy(std::u16string_view Text) {
  VOID *Buffer = nullptr;
  if (EFI_ERROR(emu::Machine::Current().Pool().Allocate(EfiBootServicesData, (Text.size() + 1) * 2, &Buffer))) {
    return nullptr;
  }
  std::memcpy(Buffer, Text.data(), Text.size() * 2);
  // A string view need not end in a zero, so the terminator is written separately.
  static_cast<CHAR16 *>(Buffer)[Text.size()] = 0;
  return static_cast<CHAR16 *>(Buffer);
}

// ---------------------------------------------------------------------------
// A driver's Config Access instance: its stores are byte vectors, its
// ExtractConfig and RouteConfig convert them through the installed routing
// as a real driver does, and it records every call.

struct FakeStore {
  EFI_GUID Guid;
  std::u16string Name;
  std::vector<UINT8> Bytes;
};

struct CallbackCall {
  EFI_BROWSER_ACTION Action = 0;
  EFI_QUESTION_ID QuestionId = 0;
  UINT8 Type = 0;
  // Holds the whole 64-bit view of the value whatever Type says, and 0 when the caller passed no
  // value.
  UINT64 Value = 0;
  bool operator==(const CallbackCall &) const = default;
};

// Lets a failed comparison print readable calls. The stream returns to decimal after the question
// id, and Type is cast because a UINT8 would print as a character.
inline std::ostream &operator<<(std::ostream &Out, const CallbackCall &Call) {
  return Out << "{action " << Call.Action << ", question 0x" << std::hex << Call.QuestionId << ", type " << std::dec
             << (int)Call.Type << ", value " << Call.Value << "}";
}

// The protocol record holds a pointer back to its driver, so a copy would answer for the original
// object; copying is therefore deleted. The object also has to stay alive and in place for as long
// as its protocol is installed.
class FakeDriver {
 public:
  FakeDriver() : Record_{{Extract, Route, Call}, this} {}
  FakeDriver(const FakeDriver &) = delete;
  FakeDriver &operator=(const FakeDriver &) = delete;

  EFI_HII_CONFIG_ACCESS_PROTOCOL *Protocol() { return &Record_.Protocol; }

  std::vector<FakeStore> Stores;
  std::vector<std::u16string> Extracts;  // requests as received, u"(null)" for none
  std::vector<std::u16string> Routes;
  std::vector<CallbackCall> Callbacks;
  std::optional<std::u16string> NullRequestAnswer;  // what ExtractConfig gives for a null request
  // Runs after the call has been recorded and supplies the returned status; when it is empty, the
  // callback returns EFI_SUCCESS.
  std::function<EFI_STATUS(const CallbackCall &, EFI_BROWSER_ACTION_REQUEST *)> OnCallback;

  // The store whose GUID and NAME begin Config, in either case.
  FakeStore *Find(std::u16string_view Config) {
    // Folds ASCII letters only, which is enough for hex digits and keywords.
    auto Lower = [](std::u16string Text) {
      for (char16_t &Unit : Text) {
        Unit = (Unit >= u'A' && Unit <= u'Z') ? (char16_t)(Unit - u'A' + u'a') : Unit;
      }
      return Text;
    };
    const std::u16string Text = Lower(std::u16string(Config));
    for (FakeStore &Store : Stores) {
      // The closing '&' stops a name from matching a longer one that begins with it. PATH comes
      // after this prefix and is not compared, and the first matching store wins.
      std::u16string Prefix = u"GUID=" + Hex(&Store.Guid, sizeof(EFI_GUID)) + u"&NAME=" + NameHex(Store.Name) + u"&";
      if (Text.starts_with(Lower(Prefix))) {
        return &Store;
      }
    }
    return nullptr;
  }

 private:
  // Protocol has to remain the first member: Of turns the protocol pointer it receives back into a
  // Record pointer.
  struct Record {
    EFI_HII_CONFIG_ACCESS_PROTOCOL Protocol;
    FakeDriver *Self;
  };

  static FakeDriver &Of(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This) {
    return *reinterpret_cast<const Record *>(This)->Self;
  }
  static EFI_HII_CONFIG_ROUTING_PROTOCOL *Routing() { return emu::ConfigRoutingProtocol(); }

  static EFI_STATUS EFIAPI Extract(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This, const EFI_STRING Request,
                                   EFI_STRING *Progress, EFI_STRING *Results) {
    FakeDriver &Driver = Of(This);
    // Records the request before anything can fail, so refused requests show up in Extracts too.
    Driver.Extracts.push_back(Request != nullptr ? std::u16string(emu::Ucs2View(Request)) : u"(null)");
    *Progress = Request;
    // Without a request there is no header to search by, so the answer is the prepared string or,
    // if none is set, EFI_NOT_FOUND.
    if (Request == nullptr) {
      if (!Driver.NullRequestAnswer) {
        return EFI_NOT_FOUND;
      }
      *Results = PoolCopy(*Driver.NullRequestAnswer);
      return EFI_SUCCESS;
    }
    FakeStore *Store = Driver.Find(emu::Ucs2View(Request));
    if (Store == nullptr) {
      return EFI_NOT_FOUND;
    }
    // The routing reads the offsets and widths from the request, takes the bytes from the store
    // and sets Results and Progress itself.
    return Routing()->BlockToConfig(Routing(), Request, Store->Bytes.data(), Store->Bytes.size(), Results, Progress);
  }

  static EFI_STATUS EFIAPI Route(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This, const EFI_STRING Config,
                                 EFI_STRING *Progress) {
    FakeDriver &Driver = Of(This);
    Driver.Routes.push_back(std::u16string(emu::Ucs2View(Config)));
    *Progress = Config;
    FakeStore *Store = Driver.Find(emu::Ucs2View(Config));
    if (Store == nullptr) {
      return EFI_NOT_FOUND;
    }
    // The conversion works on a copy, so a configuration string that fails partway leaves the
    // store as it was.
    std::vector<UINT8> Updated = Store->Bytes;
    // Goes in as the size of the block and may be changed by the call; the store keeps its length
    // because the whole vector is assigned back.
    UINTN Size = Updated.size();
    EFI_STATUS Status = Routing()->ConfigToBlock(Routing(), Config, Updated.data(), &Size, Progress);
    if (!EFI_ERROR(Status)) {
      Store->Bytes = Updated;
    }
    return Status;
  }

  static EFI_STATUS EFIAPI Call(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This, EFI_BROWSER_ACTION Action,
                                EFI_QUESTION_ID QuestionId, UINT8 Type, EFI_IFR_TYPE_VALUE *Value,
                                EFI_BROWSER_ACTION_REQUEST *ActionRequest) {
    FakeDriver &Driver = Of(This);
    // A local copy goes to OnCallback, so the handler's argument stays valid even if further calls
    // make Callbacks grow.
    CallbackCall Made{Action, QuestionId, Type, Value != nullptr ? Value->u64 : 0};
    Driver.Callbacks.push_back(Made);
    return Driver.OnCallback ? Driver.OnCallback(Made, ActionRequest) : EFI_SUCCESS;
  }

  Record Record_;
};

// ---------------------------------------------------------------------------

class HiiFormTest : public EmulatorTest {
 protected:
  // The base class has already powered the machine on. Routing is installed before its protocol is
  // fetched, and the driver before the package list, which is registered on the driver's handle.
  HiiFormTest() {
    emu::InstallConfigRouting(Machine);
    Routing = emu::ConfigRoutingProtocol();
    // Alpha decodes to one-of 2, checkbox off, numeric 0x012C = 300 and second checkbox on; the
    // first three differ from their defaults 1, on and 30. The 0x99 marks the byte no question
    // covers. Delta exists only in the driver, as the form set declares no such store.
    Driver.Stores = {{kStoreGuid, u"Alpha", {0x02, 0x99, 0x00, 0x2C, 0x01, 0x01}},
                     {kOtherStoreGuid, u"Beta", {0x07, 0x08}},
                     {kStoreGuid, u"Gamma", {0x31, 0x32, 0x33, 0x34}},
                     {kStoreGuid, u"Delta", {0x41}}};
    DriverHandle = InstallDriver(Driver, kDriverPathGuid);
    std::vector<UINT8> List = PackageList(kListGuid, {setupcc::EncodeFormPackage(FixtureFormSet())});
    EXPECT_EQ(EFI_SUCCESS, Machine.Hii().NewPackageList(reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(List.data()),
                                                        DriverHandle, &HiiHandle));
  }

  // A handle with the driver's Config Access and a vendor device path.
  EFI_HANDLE InstallDriver(FakeDriver &Instance, const EFI_GUID &PathGuid) {
    // The path is stored first because the protocol gets a pointer to its bytes, which must
    // outlive this call.
    Paths.push_back(VendorPath(PathGuid));
    // A null handle asks the boot services to create a new one; the final nullptr below ends the
    // argument list.
    EFI_HANDLE Handle = nullptr;
    EXPECT_EQ(EFI_SUCCESS, BS->InstallMultipleProtocolInterfaces(&Handle, &gEfiDevicePathProtocolGuid,
                                                                 Paths.back().data(), &gEfiHiiConfigAccessProtocolGuid,
                                                                 Instance.Protocol(), nullptr));
    return Handle;
  }

  // Gives direct access for reading or changing a store; the reference holds until Stores itself
  // is changed. An unknown name throws, since there is nothing to refer to.
  std::vector<UINT8> &StoreBytes(std::u16string_view Name) {
    for (FakeStore &Store : Driver.Stores) {
      if (Store.Name == Name) {
        return Store.Bytes;
      }
    }
    throw std::runtime_error("no such store");
  }

  // These headers use the path GUID the driver is installed with, so requests built on them lead
  // to Driver's handle.
  const std::u16string AlphaHeader = Header(kStoreGuid, u"Alpha", kDriverPathGuid);
  const std::u16string BetaHeader = Header(kOtherStoreGuid, u"Beta", kDriverPathGuid);
  const std::u16string GammaHeader = Header(kStoreGuid, u"Gamma", kDriverPathGuid);

  EFI_HII_CONFIG_ROUTING_PROTOCOL *Routing = nullptr;
  FakeDriver Driver;
  std::deque<std::vector<UINT8>> Paths;  // installed device paths stay where they are
  EFI_HANDLE DriverHandle = nullptr;
  EFI_HII_HANDLE HiiHandle = nullptr;
};

}  // namespace emu_test
