// Fakes for the configuration-access tests: the shared variable store, HII Config Routing conversions between
// blocks and OFFSET/WIDTH/VALUE elements, a Form Browser2 that records
// what the driver hands it, and the SMM channel over its fake Communicate.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../lib/DriverServicesFixture.h"
#include "../lib/FakeVariableStore.h"
#include "../lib/SmmFakes.h"
#include "platform/FormBrowser2.h"
#include "platform/SetupProtocols.h"

namespace config_test {

using BYTES = std::vector<UINT8>;

// ---------------------------------------------------------------------------
// Variable store: the shared fake of the library tests.
using variable_test::FAKE_VARIABLE;
using variable_test::FAKE_VARIABLE_WRITE;
inline variable_test::FAKE_VARIABLE_STORE &Store = variable_test::Variables;

// ---------------------------------------------------------------------------
// Configuration strings

inline std::u16string Hex(UINT64 Value, int Digits = 0) {
  static const char DigitText[] = "0123456789ABCDEF";
  std::u16string Text;
  do {
    Text.insert(Text.begin(), (char16_t)DigitText[Value & 0xF]);
    Value >>= 4;
  } while (Value != 0);
  while ((int)Text.size() < Digits) {
    Text.insert(Text.begin(), u'0');
  }
  return Text;
}

// "GUID=...&NAME=...&PATH=..." naming the variable Name under Guid.
inline std::u16string Header(const EFI_GUID &Guid, const std::u16string &Name) {
  std::u16string Text = u"GUID=";
  const UINT8 *GuidBytes = reinterpret_cast<const UINT8 *>(&Guid);
  for (UINTN Index = 0; Index < sizeof(Guid); Index++) {
    Text += Hex(GuidBytes[Index], 2);
  }
  Text += u"&NAME=";
  for (char16_t Character : Name) {
    Text += Hex(Character, 4);
  }
  return Text + u"&PATH=0104140000";
}

// A request element: "&OFFSET=..&WIDTH=..".
inline std::u16string Ask(UINTN Offset, UINTN Width) {
  return u"&OFFSET=" + Hex(Offset) + u"&WIDTH=" + Hex(Width);
}

// A response element; the VALUE digits give the bytes from the last to the
// first.
inline std::u16string Give(UINTN Offset, const BYTES &Bytes) {
  std::u16string Value;
  for (auto Byte = Bytes.rbegin(); Byte != Bytes.rend(); ++Byte) {
    Value += Hex(*Byte, 2);
  }
  return Ask(Offset, Bytes.size()) + u"&VALUE=" + Value;
}

struct CONFIG_ELEMENT {
  size_t Start;  // position of the '&' that opens the element
  UINTN Offset;
  UINTN Width;
  bool HasValue;
  std::u16string Value;
};

// Reads a hex number at Text[Position...]; false when there is none.
inline bool ReadHex(const std::u16string &Text, size_t &Position, UINT64 &Value, std::u16string *Digits = nullptr) {
  const size_t Start = Position;
  Value = 0;
  while (Position < Text.size() && std::isxdigit((int)Text[Position])) {
    const char16_t C = Text[Position];
    Value = (Value << 4) | (UINT64)(C <= u'9' ? C - u'0' : (C | 0x20) - u'a' + 10);
    Position++;
  }
  if (Digits != nullptr) {
    *Digits = Text.substr(Start, Position - Start);
  }
  return Position > Start;
}

inline bool ReadKeyword(const std::u16string &Text, size_t &Position, const std::u16string &Keyword) {
  if (Text.compare(Position, Keyword.size(), Keyword) != 0) {
    return false;
  }
  Position += Keyword.size();
  return true;
}

// Splits a configuration string into its header (everything before the
// first "&OFFSET=") and its elements. On a malformed element, ErrorAt
// receives its position and the result is false.
inline bool ParseConfig(const std::u16string &Text, size_t &HeaderEnd, std::vector<CONFIG_ELEMENT> &Elements,
                        size_t &ErrorAt) {
  HeaderEnd = std::min(Text.find(u"&OFFSET="), Text.size());
  size_t Position = HeaderEnd;
  while (Position < Text.size()) {
    CONFIG_ELEMENT Element{Position, 0, 0, false, {}};
    UINT64 Offset = 0;
    UINT64 Width = 0;
    if (!ReadKeyword(Text, Position, u"&OFFSET=") || !ReadHex(Text, Position, Offset) ||
        !ReadKeyword(Text, Position, u"&WIDTH=") || !ReadHex(Text, Position, Width)) {
      ErrorAt = Element.Start;
      return false;
    }
    Element.Offset = Offset;
    Element.Width = Width;
    if (ReadKeyword(Text, Position, u"&VALUE=")) {
      UINT64 Ignored = 0;
      if (!ReadHex(Text, Position, Ignored, &Element.Value)) {
        ErrorAt = Element.Start;
        return false;
      }
      Element.HasValue = true;
    }
    if (Position < Text.size() && Text.compare(Position, 8, u"&OFFSET=") != 0) {
      ErrorAt = Position;
      return false;
    }
    Elements.push_back(Element);
  }
  return true;
}

// The bytes that a VALUE gives, first byte first.
inline bool ValueBytes(const CONFIG_ELEMENT &Element, BYTES &Bytes) {
  std::u16string Digits = Element.Value;
  if (Digits.size() > 2 * Element.Width) {
    return false;
  }
  Digits.insert(0, 2 * Element.Width - Digits.size(), u'0');
  Bytes.assign(Element.Width, 0);
  for (UINTN Index = 0; Index < Element.Width; Index++) {
    size_t Position = Digits.size() - 2 * (Index + 1);
    UINT64 Byte = 0;
    std::u16string Pair = Digits.substr(Position, 2);
    size_t PairPosition = 0;
    ReadHex(Pair, PairPosition, Byte);
    Bytes[Index] = (UINT8)Byte;
  }
  return true;
}

// The block that browser results (elements without a header) describe,
// as long as their furthest element reaches.
inline BYTES DecodeResults(const std::u16string &Results) {
  size_t HeaderEnd = 0;
  size_t ErrorAt = 0;
  std::vector<CONFIG_ELEMENT> Elements;
  BYTES Block;
  if (!ParseConfig(u"&" + Results, HeaderEnd, Elements, ErrorAt)) {
    ADD_FAILURE() << "malformed browser results";
    return Block;
  }
  for (const CONFIG_ELEMENT &Element : Elements) {
    BYTES Bytes;
    EXPECT_TRUE(ValueBytes(Element, Bytes));
    Block.resize(std::max(Block.size(), (size_t)(Element.Offset + Bytes.size())), 0);
    std::copy(Bytes.begin(), Bytes.end(), Block.begin() + Element.Offset);
  }
  return Block;
}

// A new pool string, as the routing protocol hands its results out.
inline CHAR16 *PoolString(const std::u16string &Text) {
  VOID *Buffer = nullptr;
  if (EFI_ERROR(gBS->AllocatePool(EfiBootServicesData, (Text.size() + 1) * sizeof(CHAR16), &Buffer))) {
    return nullptr;
  }
  std::memcpy(Buffer, Text.c_str(), (Text.size() + 1) * sizeof(CHAR16));
  return static_cast<CHAR16 *>(Buffer);
}

// ---------------------------------------------------------------------------
// HII Config Routing

struct ROUTING_CALL {
  const CHAR16 *String;  // as the caller passed it
  std::u16string Text;
  UINTN BlockSize;
};

struct FAKE_ROUTING {
  EFI_HII_CONFIG_ROUTING_PROTOCOL Protocol{};
  bool AcceptHeaderOnly = true;  // BlockToConfig of a request without elements
  std::vector<ROUTING_CALL> BlockToConfigCalls;
  std::vector<ROUTING_CALL> ConfigToBlockCalls;
};

inline FAKE_ROUTING Routing;

// Elements beyond the block give EFI_DEVICE_ERROR with *Progress on the
// element. A header-only request, when accepted, is answered with the
// header and leaves *Progress where the caller put it.
inline EFI_STATUS EFIAPI FakeBlockToConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL *This, const EFI_STRING Request,
                                           const UINT8 *Block, const UINTN BlockSize, EFI_STRING *Config,
                                           EFI_STRING *Progress) {
  if (Request == nullptr || Block == nullptr || Config == nullptr || Progress == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const std::u16string Text = Request;
  Routing.BlockToConfigCalls.push_back({Request, Text, BlockSize});
  size_t HeaderEnd = 0;
  size_t ErrorAt = 0;
  std::vector<CONFIG_ELEMENT> Elements;
  if (!ParseConfig(Text, HeaderEnd, Elements, ErrorAt)) {
    *Progress = Request + ErrorAt;
    return EFI_INVALID_PARAMETER;
  }
  if (Elements.empty() && !Routing.AcceptHeaderOnly) {
    *Progress = Request + HeaderEnd;
    return EFI_INVALID_PARAMETER;
  }
  std::u16string Result = Text.substr(0, HeaderEnd);
  for (const CONFIG_ELEMENT &Element : Elements) {
    if (Element.Offset + Element.Width > BlockSize || Element.Width == 0) {
      *Progress = Request + Element.Start;
      return EFI_DEVICE_ERROR;
    }
    Result += Give(Element.Offset, BYTES(Block + Element.Offset, Block + Element.Offset + Element.Width));
  }
  *Config = PoolString(Result);
  if (*Config == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  if (!Elements.empty()) {
    *Progress = Request + Text.size();
  }
  return EFI_SUCCESS;
}

// Elements beyond the block give EFI_BUFFER_TOO_SMALL with *Progress on
// the element; on success *BlockSize is the end of the furthest element.
inline EFI_STATUS EFIAPI FakeConfigToBlock(const EFI_HII_CONFIG_ROUTING_PROTOCOL *This, const EFI_STRING Response,
                                           UINT8 *Block, UINTN *BlockSize, EFI_STRING *Progress) {
  if (Response == nullptr || Block == nullptr || BlockSize == nullptr || Progress == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const std::u16string Text = Response;
  Routing.ConfigToBlockCalls.push_back({Response, Text, *BlockSize});
  size_t HeaderEnd = 0;
  size_t ErrorAt = 0;
  std::vector<CONFIG_ELEMENT> Elements;
  if (!ParseConfig(Text, HeaderEnd, Elements, ErrorAt)) {
    *Progress = Response + ErrorAt;
    return EFI_INVALID_PARAMETER;
  }
  UINTN End = 0;
  for (const CONFIG_ELEMENT &Element : Elements) {
    BYTES Bytes;
    if (!Element.HasValue || !ValueBytes(Element, Bytes)) {
      *Progress = Response + Element.Start;
      return EFI_INVALID_PARAMETER;
    }
    if (Element.Offset + Element.Width > *BlockSize) {
      *Progress = Response + Element.Start;
      *BlockSize = Element.Offset + Element.Width;
      return EFI_BUFFER_TOO_SMALL;
    }
    std::copy(Bytes.begin(), Bytes.end(), Block + Element.Offset);
    End = std::max(End, Element.Offset + Element.Width);
  }
  *BlockSize = End;
  *Progress = Response + Text.size();
  return EFI_SUCCESS;
}

// ---------------------------------------------------------------------------
// Form Browser2: what the driver hands over as a store's new values.

struct BROWSER_HANDOVER {
  EFI_GUID Guid;
  std::u16string Name;
  std::u16string Results;
};

struct FAKE_BROWSER {
  EFI_FORM_BROWSER2_PROTOCOL Protocol{};
  std::vector<BROWSER_HANDOVER> Handovers;

  const BROWSER_HANDOVER *Find(const std::u16string &Name) const {
    for (const BROWSER_HANDOVER &Handover : Handovers) {
      if (Handover.Name == Name) {
        return &Handover;
      }
    }
    return nullptr;
  }
};

inline FAKE_BROWSER Browser;

inline EFI_STATUS EFIAPI FakeBrowserCallback(const EFI_FORM_BROWSER2_PROTOCOL *This, UINTN *ResultsDataSize,
                                             EFI_STRING ResultsData, BOOLEAN RetrieveData,
                                             const EFI_GUID *VariableGuid, const CHAR16 *VariableName) {
  if (RetrieveData) {
    return EFI_NOT_FOUND;
  }
  Browser.Handovers.push_back({*VariableGuid, VariableName, ResultsData});
  return EFI_SUCCESS;
}

// ---------------------------------------------------------------------------

using variable_test::BsRt;
using variable_test::NvBsRt;

class ConfigAccessFixture : public driver_test::DriverServicesFixture {
 protected:
  void SetUp() override {
    DriverServicesFixture::SetUp();
    SavedRouting = gHiiConfigRouting;
    ResetFakes();
  }

  // A freshly loaded driver with fresh fakes, for the rows of a table.
  void ReloadConfigAccess() {
    ReloadDriver();
    ResetFakes();
  }

  void TearDown() override {
    gHiiConfigRouting = SavedRouting;
    DriverServicesFixture::TearDown();
  }

  // The SMM channel: free regions at entries 1 and 2 and the SMM
  // Communication protocol, whose identity handler answers Answer.
  void InstallSmm(EFI_STATUS Answer) {
    InstallSmmRegions();
    driver_test::Protocols.Install(gEfiSmmCommunicationProtocolGuid, &driver_test::Smm.Protocol);
    driver_test::Smm.Handler = [Answer](UINT8 *Message) {
      std::memcpy(Message + OFFSET_OF(SMM_IDENTITY_REQUEST, Status), &Answer, sizeof(Answer));
    };
  }

  void ResetFakes() {
    variable_test::BindFakeVariables(RuntimeServices);
    Routing = FAKE_ROUTING{};
    Routing.Protocol.BlockToConfig = FakeBlockToConfig;
    Routing.Protocol.ConfigToBlock = FakeConfigToBlock;
    gHiiConfigRouting = &Routing.Protocol;
    Browser = FAKE_BROWSER{};
    Browser.Protocol.BrowserCallback = FakeBrowserCallback;
    driver_test::Protocols.Install(gEfiFormBrowser2ProtocolGuid, &Browser.Protocol);
    driver_test::ResetSmm();
  }

  void InstallSmmRegions() { InstallConfigurationTable(gEdkiiPiSmmCommunicationRegionTableGuid, Regions.Table()); }

  static void FreeResults(EFI_STRING Results) {
    if (Results != nullptr) {
      gBS->FreePool(Results);
    }
  }

  driver_test::FakeRegionTable Regions{{{EfiConventionalMemory, 1}, {EfiConventionalMemory, 1},
                                        {EfiConventionalMemory, 1}}};

 private:
  EFI_HII_CONFIG_ROUTING_PROTOCOL *SavedRouting = nullptr;
};

}  // namespace config_test
