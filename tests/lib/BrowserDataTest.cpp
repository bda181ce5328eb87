// The browser's copy of a store through a fake Form Browser2 (which holds
// results per store and records each BrowserCallback) and fake HII Config
// Routing conversions (which record what they were handed).
#include <map>
#include <string>
#include <vector>

#include "DriverServicesFixture.h"
#include "lib/BrowserData.h"
#include "lib/ConfigString.h"
#include "lib/Pool.h"
#include "platform/FormBrowser2.h"

namespace {

using driver_test::Protocols;
using lib_test::Pool;
using BYTES = std::vector<UINT8>;

const std::u16string Template = ConfigHeaderTemplate;

struct BROWSER_CALL {
  // The size on entry, copied before the callback overwrites *ResultsDataSize with the size it
  // needs.
  UINTN SizeIn;
  bool RetrieveData;
  // Kept for comparing addresses. After a retrieval the buffer has already been freed, so its text
  // must not be read through this pointer; for the other direction Received holds a copy.
  const CHAR16 *ResultsData;
  std::u16string Received;  // what the browser was handed (RetrieveData FALSE)
  EFI_GUID Guid;
  std::u16string Name;
};

// How the browser answers for the store it holds.
enum class HOLDS { Results, Nothing, NoStore };

// Settings that a test changes before a call, together with what the callback records in Calls and
// BufferBytes. SetUp replaces the whole object, so nothing carries over between tests, but inside
// a loop over cases a setting stays until the next case overwrites it.
struct FAKE_BROWSER {
  EFI_FORM_BROWSER2_PROTOCOL Protocol{};
  HOLDS Holds = HOLDS::Results;
  std::u16string Results = u"OFFSET=0&WIDTH=2&VALUE=1234";
  bool Unterminated = false;          // reports and writes the results without a terminator
  bool TrailingByte = false;          // and then one byte more, 'A'
  // Returned once the buffer is large enough, so an error here reaches the caller after the
  // results have already been written.
  EFI_STATUS SecondCallStatus = EFI_SUCCESS;
  EFI_STATUS TakeStatus = EFI_SUCCESS;  // answer to RetrieveData FALSE
  std::vector<BROWSER_CALL> Calls;
  UINTN BufferBytes = 0;  // pool size of the buffer the results went into
};
// Global because BrowserCallback is a plain function pointer and the fake needs its settings from
// somewhere. Assigning a new value in SetUp keeps the address, so &Browser.Protocol stays the same
// for the whole run.
FAKE_BROWSER Browser;

// Records the call first, so that refused and failed calls are counted too, then answers by
// direction. A retrieval follows the usual UEFI size query: a buffer that is too small gets
// EFI_BUFFER_TOO_SMALL and the needed size, and the repeated call gets the text.
EFI_STATUS EFIAPI FakeBrowserCallback(const EFI_FORM_BROWSER2_PROTOCOL *This, UINTN *ResultsDataSize,
                                      EFI_STRING ResultsData, BOOLEAN RetrieveData, const EFI_GUID *VariableGuid,
                                      const CHAR16 *VariableName) {
  EXPECT_EQ(&Browser.Protocol, This);
  // ResultsData is read as a string only when the caller hands values in; in a retrieval the
  // buffer has no defined content yet.
  Browser.Calls.push_back({*ResultsDataSize, RetrieveData != FALSE, ResultsData,
                           RetrieveData ? u"" : std::u16string(ResultsData), *VariableGuid, VariableName});
  if (!RetrieveData) {
    return Browser.TakeStatus;
  }
  if (Browser.Holds == HOLDS::NoStore) {
    return EFI_NOT_FOUND;
  }
  // Succeeds without touching the size or the buffer, so a caller that passed size 0 sees success
  // with no text at all and has to make the empty string itself.
  if (Browser.Holds == HOLDS::Nothing) {
    return EFI_SUCCESS;
  }
  const UINTN Units = Browser.Results.size() + (Browser.Unterminated ? 0 : 1);
  // Need is in bytes. The default results have 27 characters, so with the terminator 28 * 2 = 56.
  // An unterminated text of 24 characters with the trailing byte needs 24 * 2 + 1 = 49, an odd
  // size.
  const UINTN Need = Units * sizeof(CHAR16) + (Browser.TrailingByte ? 1 : 0);
  if (*ResultsDataSize < Need) {
    *ResultsDataSize = Need;
    return EFI_BUFFER_TOO_SMALL;
  }
  // Taken at this moment because the latest allocation is then the one made for the results; a
  // later allocation would replace LastSize.
  Browser.BufferBytes = Pool.LastSize;
  std::copy(Browser.Results.begin(), Browser.Results.begin() + Units, ResultsData);
  if (!Browser.Unterminated) {
    ResultsData[Browser.Results.size()] = 0;
  }
  if (Browser.TrailingByte) {
    // With 24 characters the byte lands at index 48, the low half of a 25th character. If the byte
    // after it is zero, that character reads as u'A'.
    reinterpret_cast<UINT8 *>(ResultsData)[Need - 1] = 'A';
  }
  *ResultsDataSize = Need;
  return Browser.SecondCallStatus;
}

// ConfigToBlock records the response and writes Fill into the block;
// BlockToConfig answers with the request followed by the block's bytes.
struct FAKE_ROUTING {
  // Must stay the first member: the failure tests write FAKE_ROUTING{Routing.Protocol} to keep the
  // function pointers while the other fields return to their defaults.
  EFI_HII_CONFIG_ROUTING_PROTOCOL Protocol{};
  std::vector<std::u16string> Responses;
  std::vector<UINTN> BlockSizes;
  // The bytes of VALUE=1234 with the low byte first. They match the browser's default results by
  // choice of the data, since the fake does not parse the response.
  BYTES Fill = {0x34, 0x12};
  EFI_STATUS ToBlockStatus = EFI_SUCCESS;
  std::vector<std::u16string> Requests;
  BYTES BlockSeen;
  EFI_STATUS ToConfigStatus = EFI_SUCCESS;
  const char16_t *ConfigOverride = nullptr;  // answer with this text instead
};
FAKE_ROUTING Routing;

// Records the response and the block size before looking at ToBlockStatus, so a failing conversion
// still counts as one that was attempted.
EFI_STATUS EFIAPI FakeConfigToBlock(const EFI_HII_CONFIG_ROUTING_PROTOCOL *This, const EFI_STRING ConfigResp,
                                    UINT8 *Block, UINTN *BlockSize, EFI_STRING *Progress) {
  Routing.Responses.push_back(ConfigResp);
  Routing.BlockSizes.push_back(*BlockSize);
  *Progress = ConfigResp;
  if (EFI_ERROR(Routing.ToBlockStatus)) {
    return Routing.ToBlockStatus;
  }
  // A response without elements, which is the header and '&' alone, leaves the block as it was.
  // Fill goes to the start of the block whatever OFFSET says, so the block needs room for at least
  // Fill.size() bytes.
  if (std::u16string(ConfigResp).find(u"OFFSET") != std::u16string::npos) {
    std::copy(Routing.Fill.begin(), Routing.Fill.end(), Block);
  }
  return EFI_SUCCESS;
}

// Copies the request and the block's bytes, as the caller's buffers may be gone when the test
// compares them. On success the caller receives a pool buffer that it has to free.
EFI_STATUS EFIAPI FakeBlockToConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL *This, const EFI_STRING ConfigRequest,
                                    const UINT8 *Block, const UINTN BlockSize, EFI_STRING *Config,
                                    EFI_STRING *Progress) {
  Routing.Requests.push_back(ConfigRequest);
  Routing.BlockSeen.assign(Block, Block + BlockSize);
  *Progress = ConfigRequest;
  if (EFI_ERROR(Routing.ToConfigStatus)) {
    return Routing.ToConfigStatus;
  }
  std::u16string Text = ConfigRequest;
  if (Routing.ConfigOverride != nullptr) {
    Text = Routing.ConfigOverride;
  } else {
    Text += u"&VALUE=";
    // Runs from the last byte to the first, so that VALUE reads as one number with the high digits
    // in front: the block 01 00 01 02 01 01 becomes 010102010001.
    for (UINTN Index = BlockSize; Index > 0; Index--) {
      static const char16_t Hex[] = u"0123456789abcdef";
      Text += Hex[Block[Index - 1] >> 4];
      Text += Hex[Block[Index - 1] & 0xF];
    }
  }
  VOID *Buffer = nullptr;
  // One character more than the text, for the terminator that the copy below takes along from
  // c_str().
  gBS->AllocatePool(EfiBootServicesData, (Text.size() + 1) * sizeof(CHAR16), &Buffer);
  std::copy(Text.c_str(), Text.c_str() + Text.size() + 1, static_cast<CHAR16 *>(Buffer));
  *Config = static_cast<CHAR16 *>(Buffer);
  return EFI_SUCCESS;
}

// The fakes do not choose a store by GUID or name; the tests just check that both arrive
// unchanged.
constexpr EFI_GUID StoreGuid = {0xFB3B9ECE, 0x4ABA, 0x4933, {0xB4, 0x9D, 0xB4, 0xD6, 0x7D, 0x89, 0x23, 0x51}};

// Puts both fakes in place for a test and takes the routing fake out again afterwards. The
// functions under test find the browser through a protocol lookup and the routing protocol through
// the global gHiiConfigRouting, so the two are installed in different ways.
class BrowserDataTest : public driver_test::DriverServicesFixture {
 protected:
  void SetUp() override {
    DriverServicesFixture::SetUp();
    // The reset has to come before the callbacks are set, because a fresh object has null function
    // pointers.
    Browser = FAKE_BROWSER{};
    Browser.Protocol.BrowserCallback = FakeBrowserCallback;
    Routing = FAKE_ROUTING{};
    Routing.Protocol.ConfigToBlock = FakeConfigToBlock;
    Routing.Protocol.BlockToConfig = FakeBlockToConfig;
    Protocols.Install(gEfiFormBrowser2ProtocolGuid, &Browser.Protocol);
    // Saved since the pointer is a global that outlives the test; TearDown puts it back.
    SavedRouting = gHiiConfigRouting;
    gHiiConfigRouting = &Routing.Protocol;
  }

  void TearDown() override {
    gHiiConfigRouting = SavedRouting;
    DriverServicesFixture::TearDown();
  }

  // The results read from the browser, freed again.
  std::u16string Retrieve() {
    // A null third argument asks for retrieval; passing a string hands that string to the browser
    // instead.
    CHAR16 *Results = BrowserExchange(&StoreGuid, u"KQ_BootOptions", nullptr);
    if (Results == nullptr) {
      // A marker that keeps a null result apart from an empty string, which is a valid answer for
      // a store without values.
      return u"<none>";
    }
    // The result must be a live pool buffer of its own, because the caller frees it.
    EXPECT_EQ(1u, Pool.Live.count(Results));
    std::u16string Text = Results;
    PoolFreeAndClear(&Results);
    return Text;
  }

  EFI_HII_CONFIG_ROUTING_PROTOCOL *SavedRouting = nullptr;
};

// ---------------------------------------------------------------------------
// BrowserExchange

TEST_F(BrowserDataTest, RetrievesResultsInTwoCalls) {
  EXPECT_EQ(u"OFFSET=0&WIDTH=2&VALUE=1234", Retrieve());
  ASSERT_EQ(2u, Browser.Calls.size());
  EXPECT_EQ(0u, Browser.Calls[0].SizeIn);
  // Even the size query with size 0 passes a real pointer, not null.
  EXPECT_NE(nullptr, Browser.Calls[0].ResultsData);
  // The second call passes exactly the size that the first one reported, 27 characters and the
  // terminator.
  EXPECT_EQ(28u * sizeof(CHAR16), Browser.Calls[1].SizeIn);
  for (const BROWSER_CALL &Call : Browser.Calls) {
    EXPECT_TRUE(Call.RetrieveData);
    EXPECT_TRUE(GuidEquals(StoreGuid, Call.Guid));
    EXPECT_EQ(u"KQ_BootOptions", Call.Name);
  }
}

// Shows which outcomes give null and which give an empty string. The last row fails the first
// allocation although the browser holds nothing, which proves that the empty string is allocated
// as well.
TEST_F(BrowserDataTest, RetrieveAnswers) {
  struct CASE {
    const char *Name;
    HOLDS Holds;
    EFI_STATUS SecondCallStatus;
    bool Unterminated;
    UINTN FailAllocation;
    std::u16string Expected;
  };
  const CASE Cases[] = {
      {"browser holds nothing: an empty string", HOLDS::Nothing, EFI_SUCCESS, false, 0, u""},
      {"no such store", HOLDS::NoStore, EFI_SUCCESS, false, 0, u"<none>"},
      {"second call fails", HOLDS::Results, EFI_DEVICE_ERROR, false, 0, u"<none>"},
      {"no memory for the results", HOLDS::Results, EFI_SUCCESS, false, 1, u"<none>"},
      {"no memory for the empty string", HOLDS::Nothing, EFI_SUCCESS, false, 1, u"<none>"},
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Browser.Calls.clear();
    Browser.Holds = Case.Holds;
    Browser.SecondCallStatus = Case.SecondCallStatus;
    Browser.Unterminated = Case.Unterminated;
    // FailAllocation is the number of the allocation that fails, counted from this reset, and 0
    // lets them succeed. Without the reset the count would run on from the previous case.
    Pool.Allocations = 0;
    Pool.FailAllocation = Case.FailAllocation;
    EXPECT_EQ(Case.Expected, Retrieve());
    // Holds after failures too: a buffer filled before the second call reported an error must have
    // been freed.
    EXPECT_TRUE(Pool.Live.empty());
  }
}

// Results that the browser writes without a terminator over the whole size
// it reported are still read as a terminated string.
TEST_F(BrowserDataTest, UnterminatedResultsStayInsideTheirBuffer) {
  struct CASE {
    std::u16string Results;
    bool TrailingByte;  // an odd size: the last character is half written
    std::u16string Expected;
  };
  const CASE Cases[] = {
      {u"OFFSET=0&WIDTH=2&VALUE=12345", false, u"OFFSET=0&WIDTH=2&VALUE=12345"},
      {u"OFFSET=0&WIDTH=1&VALUE=1", false, u"OFFSET=0&WIDTH=1&VALUE=1"},
      {u"OFFSET=0&WIDTH=1&VALUE=1", true, u"OFFSET=0&WIDTH=1&VALUE=1A"},
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE(std::string(Case.Expected.begin(), Case.Expected.end()));
    Browser.Results = Case.Results;
    Browser.Unterminated = true;
    Browser.TrailingByte = Case.TrailingByte;
    EXPECT_EQ(Case.Expected, Retrieve());
    // The buffer must have room for a terminator beyond the size the browser reported. For the odd
    // size of 49 bytes that means 26 characters, or 52 bytes.
    EXPECT_GE(Browser.BufferBytes, (Case.Expected.size() + 1) * sizeof(CHAR16));
  }
}

// Handing values over takes a single call with size 0, and success is reported by returning the
// same pointer that was passed in. A refusal gives null.
TEST_F(BrowserDataTest, HandsResultsToTheBrowser) {
  CHAR16 Results[] = u"OFFSET=0&WIDTH=1&VALUE=01";
  EXPECT_EQ(Results, BrowserExchange(&StoreGuid, u"TpmOptions", Results));
  ASSERT_EQ(1u, Browser.Calls.size());
  EXPECT_FALSE(Browser.Calls[0].RetrieveData);
  EXPECT_EQ(0u, Browser.Calls[0].SizeIn);
  EXPECT_EQ(Results, Browser.Calls[0].ResultsData);
  EXPECT_EQ(u"TpmOptions", Browser.Calls[0].Name);

  Browser.TakeStatus = EFI_INVALID_PARAMETER;
  EXPECT_EQ(nullptr, BrowserExchange(&StoreGuid, u"TpmOptions", Results));
}

TEST_F(BrowserDataTest, FormBrowserIsLocatedOnceAndRetriedWhileAbsent) {
  Protocols.Remove(gEfiFormBrowser2ProtocolGuid);
  EXPECT_EQ(u"<none>", Retrieve());
  EXPECT_EQ(u"<none>", Retrieve());
  // Failed lookups are not remembered, so two attempts without the protocol make two lookups.
  EXPECT_EQ(2u, Protocols.LookupsOf(gEfiFormBrowser2ProtocolGuid));

  Protocols.Install(gEfiFormBrowser2ProtocolGuid, &Browser.Protocol);
  Retrieve();
  Retrieve();
  // One more lookup finds the protocol and the next exchange reuses it: 2 + 1 = 3. The four
  // browser calls are two exchanges of two calls.
  EXPECT_EQ(3u, Protocols.LookupsOf(gEfiFormBrowser2ProtocolGuid));
  EXPECT_EQ(4u, Browser.Calls.size());
}

// ---------------------------------------------------------------------------
// GetBrowserBlock

TEST_F(BrowserDataTest, GetBrowserBlockConvertsBehindTheTemplateHeader) {
  BYTES Block(6, 0);
  ASSERT_TRUE(GetBrowserBlock(&StoreGuid, u"KQ_BootOptions", Block.size(), Block.data()));
  ASSERT_EQ(1u, Routing.Responses.size());
  EXPECT_EQ(Template + u"&OFFSET=0&WIDTH=2&VALUE=1234", Routing.Responses[0]);
  EXPECT_EQ(6u, Routing.BlockSizes[0]);
  // The conversion wrote two bytes; the other four keep the value they had before the call.
  EXPECT_EQ((BYTES{0x34, 0x12, 0, 0, 0, 0}), Block);
}

// An empty result counts as success. The conversion still runs, on the header and '&' alone, and
// the caller's defaults in the block survive.
TEST_F(BrowserDataTest, GetBrowserBlockOfAStoreWithoutValuesLeavesTheBlock) {
  Browser.Holds = HOLDS::Nothing;
  BYTES Block = {1, 2, 3};
  ASSERT_TRUE(GetBrowserBlock(&StoreGuid, u"KQ_BootOptions", Block.size(), Block.data()));
  ASSERT_EQ(1u, Routing.Responses.size());
  EXPECT_EQ(Template + u"&", Routing.Responses[0]);
  EXPECT_EQ((BYTES{1, 2, 3}), Block);
}

// Conversions tells how far the function came: 0 means it gave up before ConfigToBlock. Allocation
// 1 holds the results and allocation 2 the joined response, so FailAllocation 2 fails between
// retrieval and conversion.
TEST_F(BrowserDataTest, GetBrowserBlockFailures) {
  struct CASE {
    const char *Name;
    HOLDS Holds;
    EFI_STATUS ToBlockStatus;
    UINTN FailAllocation;
    UINTN Conversions;
  };
  const CASE Cases[] = {
      {"no such store", HOLDS::NoStore, EFI_SUCCESS, 0, 0},
      {"ConfigToBlock fails", HOLDS::Results, EFI_DEVICE_ERROR, 0, 1},
      {"no memory for the response", HOLDS::Results, EFI_SUCCESS, 2, 0},
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Browser.Holds = Case.Holds;
    Routing = FAKE_ROUTING{Routing.Protocol};
    Routing.ToBlockStatus = Case.ToBlockStatus;
    Pool.Allocations = 0;
    Pool.FailAllocation = Case.FailAllocation;
    BYTES Block(6, 0);
    EXPECT_FALSE(GetBrowserBlock(&StoreGuid, u"KQ_BootOptions", Block.size(), Block.data()));
    EXPECT_EQ(Case.Conversions, Routing.Responses.size());
    EXPECT_TRUE(Pool.Live.empty());
  }
}

// ---------------------------------------------------------------------------
// SetBrowserBlock

TEST_F(BrowserDataTest, SetBrowserBlockSendsTheElementsWithoutTheHeader) {
  // The differing bytes make the order visible: the routing fake must see them as they lie in
  // memory, while VALUE lists them from the last to the first.
  const BYTES Block = {1, 0, 1, 2, 1, 1};
  ASSERT_TRUE(SetBrowserBlock(&StoreGuid, u"KQ_BootOptions", Block.size(), Block.data()));
  ASSERT_EQ(1u, Routing.Requests.size());
  EXPECT_EQ(Template + u"&OFFSET=0&WIDTH=0000000000000006", Routing.Requests[0]);
  EXPECT_EQ(Block, Routing.BlockSeen);
  ASSERT_EQ(1u, Browser.Calls.size());
  EXPECT_FALSE(Browser.Calls[0].RetrieveData);
  // The header and the '&' after it are cut off the converted text, so the browser gets it from
  // OFFSET on.
  EXPECT_EQ(u"OFFSET=0&WIDTH=0000000000000006&VALUE=010102010001", Browser.Calls[0].Received);
  EXPECT_EQ(u"KQ_BootOptions", Browser.Calls[0].Name);
}

TEST_F(BrowserDataTest, SetBrowserBlockWidthIsSixteenUpperCaseDigits) {
  // 0x1AB is 427 bytes, a size whose hex form contains letters and so shows their case as well as
  // the padding.
  BYTES Block(0x1AB, 0);
  ASSERT_TRUE(SetBrowserBlock(&StoreGuid, u"KqRemoteDiagnosticsSettings", Block.size(), Block.data()));
  EXPECT_EQ(Template + u"&OFFSET=0&WIDTH=00000000000001AB", Routing.Requests[0]);
}

// BrowserCalls separates failures before the browser is reached (0) from a refusal by the browser
// (1). The last row returns a text with nothing behind the header, which leaves no elements to
// send and must not reach the browser.
TEST_F(BrowserDataTest, SetBrowserBlockFailures) {
  struct CASE {
    const char *Name;
    EFI_STATUS ToConfigStatus;
    const char16_t *ConfigOverride;
    EFI_STATUS TakeStatus;
    UINTN FailAllocation;
    UINTN BrowserCalls;
  };
  const CASE Cases[] = {
      {"BlockToConfig fails", EFI_DEVICE_ERROR, nullptr, EFI_SUCCESS, 0, 0},
      {"browser refuses the values", EFI_SUCCESS, nullptr, EFI_NOT_FOUND, 0, 1},
      {"no memory for the request", EFI_SUCCESS, nullptr, EFI_SUCCESS, 1, 0},
      {"config no longer than the header", EFI_SUCCESS, u"GUID=00&NAME=00", EFI_SUCCESS, 0, 0},
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Routing = FAKE_ROUTING{Routing.Protocol};
    Routing.ToConfigStatus = Case.ToConfigStatus;
    Routing.ConfigOverride = Case.ConfigOverride;
    Browser.Calls.clear();
    Browser.TakeStatus = Case.TakeStatus;
    Pool.Allocations = 0;
    Pool.FailAllocation = Case.FailAllocation;
    const BYTES Block(4, 1);
    EXPECT_FALSE(SetBrowserBlock(&StoreGuid, u"TpmOptions", Block.size(), Block.data()));
    EXPECT_EQ(Case.BrowserCalls, Browser.Calls.size());
    EXPECT_TRUE(Pool.Live.empty());
  }
}

}  // namespace
