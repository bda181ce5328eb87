// The HII Config Routing protocol: routing by PATH, and the protocol's
// wrappers around the block conversions.
#include "emulator/hii/ConfigRouting.h"

#include <cstring>
#include <optional>

#include "emulator/hii/ConfigStringForms.h"
#include "emulator/uefi/DevicePaths.h"
#include "emulator/machine/Machine.h"
#include "emulator/support/Guids.h"
#include "emulator/support/Ucs2.h"
#include "platform/HiiConfigAccess.h"

namespace emu {
namespace {

using config::Text;

// The digits of OFFSET in the blocks that the routing writes: four, as in
// EDK2's routing.
constexpr unsigned kRequestOffsetDigits = 4;

// Looks the current machine up on each call and keeps no reference, so the shared protocol
// functions below work on whichever machine is current when they run.
Machine &M() { return Machine::Current(); }

// A copy of Source in a pool buffer of the current machine, or null.
CHAR16 *PoolString(Text Source) {
  // The size counts one extra CHAR16 for the terminator, so an empty Source still gives a valid
  // empty string. Null therefore means only that the allocation failed, which the callers report
  // as EFI_OUT_OF_RESOURCES.
  VOID *Buffer = nullptr;
  if (EFI_ERROR(M().Pool().Allocate(EfiBootServicesData, (Source.size() + 1) * sizeof(CHAR16), &Buffer))) {
    return nullptr;
  }
  CHAR16 *Out = static_cast<CHAR16 *>(Buffer);
  std::memcpy(Out, Source.data(), Source.size() * sizeof(CHAR16));
  Out[Source.size()] = 0;
  return Out;
}

// ---------------------------------------------------------------------------
// Finding the instance

struct Target {
  EFI_HANDLE Handle = nullptr;
  EFI_HII_CONFIG_ACCESS_PROTOCOL *Access = nullptr;
};

// Null both when the handle lacks the protocol and when it was installed with a null interface;
// callers can't tell the two apart.
VOID *InterfaceOn(EFI_HANDLE Handle, const EFI_GUID &Protocol) {
  for (const InstalledProtocol &Entry : M().Protocols().ProtocolsOn(Handle)) {
    if (GuidEquals(Entry.Guid, Protocol)) {
      return Entry.Interface;
    }
  }
  return nullptr;
}

// The instances that a request can reach: Config Access and a device path
// on one handle, in install order.
std::vector<Target> Instances() {
  // The result is a separate list, so a driver that installs or removes protocols while it is
  // being called does not disturb a loop over it.
  std::vector<Target> Found;
  for (EFI_HANDLE Handle : M().Protocols().HandlesWith(gEfiHiiConfigAccessProtocolGuid)) {
    if (InterfaceOn(Handle, gEfiDevicePathProtocolGuid) != nullptr) {
      Found.push_back({Handle, static_cast<EFI_HII_CONFIG_ACCESS_PROTOCOL *>(
                                   InterfaceOn(Handle, gEfiHiiConfigAccessProtocolGuid))});
    }
  }
  return Found;
}

// Compares the whole path byte for byte, with no prefix matching. If two handles carry equal
// paths, the one installed first gets the request.
std::optional<Target> FindByPath(const std::vector<UINT8> &Path) {
  for (const Target &Candidate : Instances()) {
    auto *DevicePath = static_cast<const EFI_DEVICE_PATH_PROTOCOL *>(InterfaceOn(Candidate.Handle, gEfiDevicePathProtocolGuid));
    if (DevicePathBytes(DevicePath) == Path) {
      return Candidate;
    }
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Requests of a string

struct Segment {
  // Position of Body in the caller's whole string; adding it turns an offset within one request
  // into the Progress the caller sees.
  std::size_t Start = 0;
  Text Body;  // without the "&" that separates it from the next one
};

// Each Body is a view into Config and carries no terminator of its own, so Config must outlive the
// segments.
std::vector<Segment> Segments(Text Config) {
  std::vector<std::size_t> Starts = config::SegmentStarts(Config);
  std::vector<Segment> Out;
  for (std::size_t Index = 0; Index < Starts.size(); Index++) {
    // The next start minus one leaves out the separating "&": with starts 0 and 40, the first body
    // is characters 0 to 39, exclusive of 39. The last body runs to the end of Config.
    std::size_t End = Index + 1 < Starts.size() ? Starts[Index + 1] - 1 : Config.size();
    Out.push_back({Starts[Index], Config.substr(Starts[Index], End - Starts[Index])});
  }
  return Out;
}

// The outcome of one request or of the whole string. Progress is already relative to the whole
// string in both cases, so RouteAll can hand a failed step on unchanged.
struct Routed {
  EFI_STATUS Status = EFI_SUCCESS;
  std::size_t Progress = 0;  // within the caller's string
  std::u16string Answer;
};

struct Resolved {
  EFI_STATUS Status = EFI_SUCCESS;
  Target Instance;
};

// A PATH that is absent, empty or not hexadecimal is a malformed request (EFI_INVALID_PARAMETER);
// a well-formed one that no instance carries is EFI_NOT_FOUND.
Resolved Resolve(const Segment &Request) {
  std::optional<Text> PathDigits = config::HeaderElement(Request.Body, u"PATH");
  std::optional<std::vector<UINT8>> Path = PathDigits ? config::HexBytes(*PathDigits) : std::nullopt;
  if (!Path || Path->empty()) {
    return {EFI_INVALID_PARAMETER, {}};
  }
  std::optional<Target> Found = FindByPath(*Path);
  return Found ? Resolved{EFI_SUCCESS, *Found} : Resolved{EFI_NOT_FOUND, {}};
}

// Where a driver's Progress into Sent lands in the caller's string.
std::size_t MapProgress(const Segment &Request, const std::u16string &Sent, const CHAR16 *Progress) {
  // A pointer outside Sent, such as the null left by a driver that never set Progress, is reported
  // as the start of the request. One past the last character is accepted, as it is the
  // terminator's place.
  if (Progress < Sent.data() || Progress > Sent.data() + Sent.size()) {
    return Request.Start;
  }
  std::size_t Offset = (std::size_t)(Progress - Sent.data());
  // Sent begins with Body but may have ranges appended that the caller never wrote. With Start 40,
  // a Body of 30 and a Sent of 50 characters, offset 12 gives 52, while offset 35 lies in the
  // appended part and falls back to 40.
  return Request.Start + (Offset <= Request.Body.size() ? Offset : 0);
}

// The form sets of the package lists registered with Handle, in
// registration and package order. A form package that does not decode is
// left out, and recorded as a fault, once (every later routing call would
// find it again): requests for its stores then go to the driver as they
// came, without the questions' ranges or defaults.
std::vector<ifr::FormSet> FormSetsOfInstance(EFI_HANDLE Handle) {
  std::vector<ifr::FormSet> Sets;
  for (const HiiPackageList &List : M().Hii().PackageLists()) {
    if (List.DriverHandle != Handle) {
      continue;
    }
    // Collected afresh for each list, so that the message below names the list the fault came
    // from. Form sets that did decode are kept even when the same list has faults.
    std::vector<ifr::PackageFault> Faults;
    for (ifr::FormSet &Decoded : ifr::FormSetsOf(List, &Faults)) {
      Sets.push_back(std::move(Decoded));
    }
    for (const ifr::PackageFault &Fault : Faults) {
      M().Faults().RecordOnce(FaultArea::Hii, "config routing: package list " + FormatGuid(List.Guid) + ", " +
                                                  Fault.Text() + "; its questions are not routed");
    }
  }
  return Sets;
}

// The form set and store that a request's header names among the form sets
// of the instance's handle.
struct StoreInForms {
  ifr::FormSet Set;
  UINT16 StoreId = 0;
};

// Empty when the header does not parse as a store name or no form set of the handle has that
// store. ExtractOne then passes the request through without adding ranges or defaults.
std::optional<StoreInForms> FindStore(const Target &Instance, Text Request) {
  std::optional<config::StoreName> Named = config::ParseStoreName(Request);
  if (!Named) {
    return std::nullopt;
  }
  for (ifr::FormSet &Set : FormSetsOfInstance(Instance.Handle)) {
    if (const ifr::Store *Store = Set.FindStore(Named->Guid, Named->Name)) {
      // Store was obtained from Set, so the id is copied out before Set is moved into the result.
      UINT16 Id = Store->Id;
      return StoreInForms{std::move(Set), Id};
    }
  }
  return std::nullopt;
}

// True when the PATH value ends exactly where the request ends, so nothing such as "&OFFSET="
// follows. The test compares addresses, which works only because the element is a view into
// Request itself.
bool IsHeaderOnly(Text Request) {
  std::optional<Text> Path = config::HeaderElement(Request, u"PATH");
  return Path && Path->data() + Path->size() == Request.data() + Request.size();
}

// ---------------------------------------------------------------------------
// ExtractConfig, RouteConfig, ExportConfig

Routed ExtractOne(const Segment &Request) {
  // Resolves the instance, fills in the ranges if the request names none, calls the driver, then
  // adds the defaults the form set knows for the ranges asked.
  Resolved Route = Resolve(Request);
  if (EFI_ERROR(Route.Status)) {
    return {Route.Status, Request.Start, {}};
  }
  std::optional<StoreInForms> Store = FindStore(Route.Instance, Request.Body);
  // The driver takes a writable, terminated string, and Body is neither; the copy also hides the
  // requests that follow it in the caller's string.
  std::u16string Sent(Request.Body);
  if (Store && IsHeaderOnly(Request.Body)) {
    Sent += config::RangesToRequest(config::QuestionRanges(Store->Set, Store->StoreId), kRequestOffsetDigits);
  }
  EFI_STRING Progress = nullptr;
  EFI_STRING Results = nullptr;
  EFI_HII_CONFIG_ACCESS_PROTOCOL *Access = Route.Instance.Access;
  EFI_STATUS Status = Access->ExtractConfig(Access, Sent.data(), &Progress, &Results);
  if (EFI_ERROR(Status)) {
    return {Status, MapProgress(Request, Sent, Progress), {}};
  }
  // The driver's answer is copied here, before its pool buffer is freed below.
  Routed Out{Status, Request.Start + Request.Body.size(), std::u16string(Ucs2View(Results))};
  if (Results != nullptr) {
    M().Pool().Free(Results);
  }
  // Read from Sent rather than from Body, so that ranges added to a header-only request get their
  // defaults too.
  std::optional<std::vector<config::Range>> Asked = config::RequestRanges(Sent);
  if (Store && Asked) {
    Text Header = Text(Sent).substr(0, config::HeaderEnd(Sent));
    Out.Answer += config::DefaultsResponse(Header, Store->Set, Store->StoreId, *Asked);
  }
  return Out;
}

// The request goes to the driver exactly as it came, so unlike in ExtractOne any Progress within
// Sent maps straight back to the caller's string. The Answer stays empty.
Routed RouteOne(const Segment &Request) {
  Resolved Route = Resolve(Request);
  if (EFI_ERROR(Route.Status)) {
    return {Route.Status, Request.Start, {}};
  }
  std::u16string Sent(Request.Body);
  EFI_STRING Progress = nullptr;
  EFI_HII_CONFIG_ACCESS_PROTOCOL *Access = Route.Instance.Access;
  EFI_STATUS Status = Access->RouteConfig(Access, Sent.data(), &Progress);
  if (EFI_ERROR(Status)) {
    return {Status, MapProgress(Request, Sent, Progress), {}};
  }
  return {Status, Request.Start + Request.Body.size(), {}};
}

// Routes every request of Config through One; the answers joined with "&".
template <typename Router>
Routed RouteAll(Text Config, Router One) {
  // This also refuses an empty string, with Progress at its start.
  if (!Config.starts_with(u"GUID=")) {
    return {EFI_INVALID_PARAMETER, 0, {}};
  }
  Routed Joined;
  for (const Segment &Request : Segments(Config)) {
    Routed Step = One(Request);
    if (EFI_ERROR(Step.Status)) {
      // The first failure ends the routing and drops the answers gathered so far. Requests before
      // it have already reached their drivers and are not undone.
      return Step;
    }
    // Empty answers are passed over so that no stray "&" appears: "A", "" and "B" join to "A&B".
    if (!Step.Answer.empty()) {
      Joined.Answer += (Joined.Answer.empty() ? u"" : u"&") + Step.Answer;
    }
  }
  Joined.Progress = Config.size();
  return Joined;
}

EFI_STATUS EFIAPI RoutingExtractConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL *This, const EFI_STRING Request,
                                       EFI_STRING *Progress, EFI_STRING *Results) {
  if (This == nullptr || Progress == nullptr || Results == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Progress = Request;
  *Results = nullptr;
  // Tested after the outputs are set, so a null Request still leaves Progress and Results null.
  if (Request == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  Routed Outcome = RouteAll(Ucs2View(Request), ExtractOne);
  *Progress = Request + Outcome.Progress;
  if (EFI_ERROR(Outcome.Status)) {
    return Outcome.Status;
  }
  *Results = PoolString(Outcome.Answer);
  return *Results != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

EFI_STATUS EFIAPI RoutingRouteConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL *This, const EFI_STRING Configuration,
                                     EFI_STRING *Progress) {
  if (This == nullptr || Progress == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Progress = Configuration;
  if (Configuration == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Progress is set on failure as well, pointing into the caller's own string; on success it
  // points at the terminator.
  Routed Outcome = RouteAll(Ucs2View(Configuration), RouteOne);
  *Progress = Configuration + Outcome.Progress;
  return Outcome.Status;
}

EFI_STATUS EFIAPI RoutingExportConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL *This, EFI_STRING *Results) {
  if (This == nullptr || Results == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  std::u16string Joined;
  for (const Target &Instance : Instances()) {
    EFI_STRING Progress = nullptr;
    EFI_STRING Answer = nullptr;
    // A null request asks the driver for its whole configuration. An instance that fails or gives
    // no answer is skipped, so one driver can't spoil the export; if none answers, the result is
    // an empty string and still a success.
    if (EFI_ERROR(Instance.Access->ExtractConfig(Instance.Access, nullptr, &Progress, &Answer)) || Answer == nullptr) {
      continue;
    }
    Joined += (Joined.empty() ? u"" : u"&") + std::u16string(Ucs2View(Answer));
    M().Pool().Free(Answer);
  }
  *Results = PoolString(Joined);
  return *Results != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

// ---------------------------------------------------------------------------
// The block conversions

EFI_STATUS EFIAPI RoutingBlockToConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL *This, const EFI_STRING ConfigRequest,
                                       const UINT8 *Block, const UINTN BlockSize, EFI_STRING *Config,
                                       EFI_STRING *Progress) {
  if (This == nullptr || Progress == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Progress = ConfigRequest;
  if (ConfigRequest == nullptr || Block == nullptr || Config == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Config is written only once the conversion has succeeded; on a conversion error the caller's
  // pointer stays as it was.
  config::Conversion Result = config::BlockToConfig(Ucs2View(ConfigRequest), std::span(Block, BlockSize));
  *Progress = ConfigRequest + Result.Progress;
  if (EFI_ERROR(Result.Status)) {
    return Result.Status;
  }
  *Config = PoolString(Result.Config);
  return *Config != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

EFI_STATUS EFIAPI RoutingConfigToBlock(const EFI_HII_CONFIG_ROUTING_PROTOCOL *This, const EFI_STRING ConfigResp,
                                       UINT8 *Block, UINTN *BlockSize, EFI_STRING *Progress) {
  if (This == nullptr || Progress == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Progress = ConfigResp;
  // A null Block is accepted only with a size of zero, and the conversion then runs on an empty
  // span.
  if (ConfigResp == nullptr || BlockSize == nullptr || (Block == nullptr && *BlockSize != 0)) {
    return EFI_INVALID_PARAMETER;
  }
  std::span<UINT8> Bytes = Block != nullptr ? std::span(Block, *BlockSize) : std::span<UINT8>();
  config::Conversion Result = config::ConfigToBlock(Ucs2View(ConfigResp), Bytes);
  *Progress = ConfigResp + Result.Progress;
  // The size is also passed back when the buffer is too small; on other errors the caller's value
  // is kept.
  if (Result.Status == EFI_SUCCESS || Result.Status == EFI_BUFFER_TOO_SMALL) {
    *BlockSize = Result.BlockSize;
  }
  return Result.Status;
}

EFI_STATUS EFIAPI RoutingGetAltConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL *, const EFI_STRING, const EFI_GUID *,
                                      const EFI_STRING, const EFI_DEVICE_PATH_PROTOCOL *, const UINT16 *,
                                      EFI_STRING *) {
  return EFI_UNSUPPORTED;
}

}  // namespace

EFI_HII_CONFIG_ROUTING_PROTOCOL *ConfigRoutingProtocol() {
  // One table serves all machines, as it holds no state of its own. The entries follow the
  // protocol's member order, in which ExportConfig comes before RouteConfig.
  static EFI_HII_CONFIG_ROUTING_PROTOCOL Protocol = {
      RoutingExtractConfig, RoutingExportConfig,  RoutingRouteConfig,
      RoutingBlockToConfig, RoutingConfigToBlock, RoutingGetAltConfig,
  };
  return &Protocol;
}

// Target only receives the interface; the functions behind it act on the current machine, so
// Target must be current when they are called.
EFI_HANDLE InstallConfigRouting(Machine &Target) {
  return Target.InstallProtocol(gEfiHiiConfigRoutingProtocolGuid, ConfigRoutingProtocol());
}

}  // namespace emu
