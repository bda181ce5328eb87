// Device-path operations: validity and size over hand-built paths, joining
// paths and nodes into pool buffers (the fixture checks that temporaries
// and results are all given back), and the path of a handle.
#include <vector>

#include "LibServicesFixture.h"
#include "lib/DevicePathLib.h"
#include "lib/Pool.h"

namespace {

using lib_test::Pool;
typedef std::vector<UINT8> BYTES;

// One node: its header with the given Length field and, for a Length of 4
// or more, Length - 4 data bytes of the given value.
BYTES Node(UINT8 Type, UINT8 SubType, UINT16 Length, UINT8 Data = 0x11) {
  // The length is stored low byte first, so 20 becomes 14 00. The four header bytes are written
  // even for a Length below 4, which lets the tests build nodes whose own length is impossible.
  BYTES Bytes = {Type, SubType, UINT8(Length & 0xFF), UINT8(Length >> 8)};
  if (Length > 4) {
    Bytes.insert(Bytes.end(), Length - 4, Data);
  }
  return Bytes;
}

// The four bytes 7F FF 04 00 that close a path.
BYTES End() { return Node(END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4); }

BYTES Join(std::initializer_list<BYTES> Parts) {
  BYTES Bytes;
  for (const BYTES &Part : Parts) {
    Bytes.insert(Bytes.end(), Part.begin(), Part.end());
  }
  return Bytes;
}

// A header of 4 bytes and 16 data bytes. Data fills them, so a test can tell by value which node
// ended up where.
BYTES Vendor(UINT8 Data) { return Node(HARDWARE_DEVICE_PATH, HW_VENDOR_DP, 20, Data); }
BYTES FirmwareFile(UINT8 Data) { return Node(MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_FILE_DP, 20, Data); }

// Borrows the vector's memory: the vector must outlive the pointer and must not grow meanwhile.
const EFI_DEVICE_PATH_PROTOCOL *AsPath(const BYTES &Bytes) {
  return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Bytes.data());
}

// Copies Size bytes without looking at the nodes, so the caller has to know the length.
BYTES BytesOf(const EFI_DEVICE_PATH_PROTOCOL *Path, UINTN Size) {
  const UINT8 *Start = reinterpret_cast<const UINT8 *>(Path);
  return BYTES(Start, Start + Size);
}

// ---------------------------------------------------------------------------
struct SHAPE_CASE {
  const char *Name;
  BYTES Path;
  bool Valid;
  // In bytes, with the end node included; 0 goes with an invalid path.
  UINTN Size;
};

// A path is walked by adding up node lengths: 20 + 6 + 4 = 30 for two nodes and the end. A Length
// below 4 cannot cover the node's own header, and with 0 the walk would never advance, so such
// paths are invalid. The end node must be exactly 4 long. An end-of-instance node does not stop
// the walk: 20 + 4 + 20 + 4 = 48.
TEST(DevicePathLib, ValidityAndSize) {
  const SHAPE_CASE Cases[] = {
      {"end node only", End(), true, 4},
      {"one 20-byte node", Join({Vendor(1), End()}), true, 24},
      {"two nodes", Join({Vendor(1), Node(MEDIA_DEVICE_PATH, 0x04, 6), End()}), true, 30},
      {"end-of-instance node is ordinary",
       Join({Vendor(1), Node(END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE, 4), Vendor(2), End()}),
       true, 48},
      {"first node of Length 2", Join({Node(HARDWARE_DEVICE_PATH, HW_VENDOR_DP, 2), End()}), false, 0},
      {"node of Length 0", Join({Vendor(1), Node(HARDWARE_DEVICE_PATH, HW_VENDOR_DP, 0), End()}), false, 0},
      {"end node of Length 5", Join({Vendor(1), Node(0x7F, 0xFF, 5)}), false, 0},
      {"end node of Length 3", Node(0x7F, 0xFF, 3), false, 0},
  };
  for (const SHAPE_CASE &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // At an odd address as well, since the firmware packs nodes freely.
    BYTES Unaligned = Join({{0x00}, Case.Path});
    // Both addresses must give the same answers, so the length field may not be read in a way that
    // needs alignment.
    for (const EFI_DEVICE_PATH_PROTOCOL *Path :
         {AsPath(Case.Path), reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Unaligned.data() + 1)}) {
      EXPECT_EQ(Case.Valid, DevicePathIsValid(Path) == TRUE);
      EXPECT_EQ(Case.Size, DevicePathSize(Path));
    }
  }
}

// Null is not a valid path here, whereas the append functions further down accept it as an empty
// one.
TEST(DevicePathLib, NullPath) {
  EXPECT_EQ(0u, DevicePathSize(nullptr));
  EXPECT_FALSE(DevicePathIsValid(nullptr));
}

TEST(DevicePathLib, EndTemplateIsTheBareEndNode) {
  EXPECT_EQ(End(), BytesOf(&EndDevicePathTemplate, sizeof(EndDevicePathTemplate)));
  EXPECT_EQ(4u, DevicePathSize(&EndDevicePathTemplate));
}

// ---------------------------------------------------------------------------
class DevicePathAppendTest : public lib_test::LibServicesFixture {
 protected:
  // The bytes of a returned path, which is then freed.
  BYTES Take(EFI_DEVICE_PATH_PROTOCOL *Path) {
    EXPECT_EQ(1u, Pool.Live.count(Path)) << "not a pool buffer of its own";
    // The size has to be measured while the buffer is still allocated; the bytes are copied before
    // it is freed.
    BYTES Bytes = BytesOf(Path, DevicePathSize(Path));
    PoolFreeAndClear(&Path);
    return Bytes;
  }

  const BYTES First = Join({Vendor(0xA1), End()});
  const BYTES Second = Join({FirmwareFile(0xB2), End()});
  // Its first node is fine and the end node is 5 long, so the error shows up only after a step
  // along the path.
  const BYTES BadEnd = Join({Vendor(0xC3), Node(0x7F, 0xFF, 5)});
};

TEST_F(DevicePathAppendTest, JoinsTwoPaths) {
  EFI_DEVICE_PATH_PROTOCOL *Joined = DevicePathAppend(AsPath(First), AsPath(Second));
  ASSERT_NE(nullptr, Joined);
  // 20 + 20 + 4: the end node of the first path is dropped and the second one closes the result.
  EXPECT_EQ(44u, Pool.LastSize);
  EXPECT_EQ(Join({Vendor(0xA1), FirmwareFile(0xB2), End()}), Take(Joined));
}

// Even with one or both paths null the result is a new buffer that the caller owns.
TEST_F(DevicePathAppendTest, MissingPathsStandForTheEmptyPath) {
  struct {
    const char *Name;
    const BYTES *First;
    const BYTES *Second;
    BYTES Expected;
  } const Cases[] = {
      {"both null", nullptr, nullptr, End()},
      {"first null", nullptr, &Second, Second},
      {"second null", &First, nullptr, First},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EFI_DEVICE_PATH_PROTOCOL *Joined = DevicePathAppend(Case.First ? AsPath(*Case.First) : nullptr,
                                                        Case.Second ? AsPath(*Case.Second) : nullptr);
    ASSERT_NE(nullptr, Joined);
    // For two null paths the shared template must not be returned, because the caller frees what
    // it gets.
    EXPECT_NE(&EndDevicePathTemplate, Joined);
    EXPECT_EQ(Case.Expected, Take(Joined));
  }
}

// Both paths are checked before memory is requested, and a null partner does not excuse an invalid
// path.
TEST_F(DevicePathAppendTest, InvalidPathGivesNullWithoutAllocating) {
  struct {
    const char *Name;
    const BYTES *First;
    const BYTES *Second;
  } const Cases[] = {
      {"invalid first", &BadEnd, &Second},
      {"invalid second", &First, &BadEnd},
      {"invalid first alone", &BadEnd, nullptr},
      {"invalid second alone", nullptr, &BadEnd},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(nullptr, DevicePathAppend(Case.First ? AsPath(*Case.First) : nullptr,
                                        Case.Second ? AsPath(*Case.Second) : nullptr));
  }
  EXPECT_EQ(0u, Pool.Allocations);
}

TEST_F(DevicePathAppendTest, AllocationFailureGivesNull) {
  Pool.FailAllocation = 1;
  EXPECT_EQ(nullptr, DevicePathAppend(AsPath(First), AsPath(Second)));
  // Restarts the count so that the first allocation of the next call fails again; FailAllocation
  // is still 1.
  Pool.Allocations = 0;
  EXPECT_EQ(nullptr, DevicePathAppend(nullptr, nullptr));
}

// ---------------------------------------------------------------------------
TEST_F(DevicePathAppendTest, AppendsOneNodeAndFreesTheTemporary) {
  const BYTES File = FirmwareFile(0xD4);
  EFI_DEVICE_PATH_PROTOCOL *Joined = DevicePathAppendNode(AsPath(First), AsPath(File));
  ASSERT_NE(nullptr, Joined);
  // One allocation makes a temporary path of the node and an end node, the other holds the joined
  // result. The temporary is the one freed.
  EXPECT_EQ(2u, Pool.Allocations);
  EXPECT_EQ(1u, Pool.Frees);
  EXPECT_EQ(Join({Vendor(0xA1), FirmwareFile(0xD4), End()}), Take(Joined));
}

TEST_F(DevicePathAppendTest, NodeOnlyReadsItsOwnLength) {
  // The node is followed by bytes that are not part of it and no end node.
  const BYTES NodeAndJunk = Join({FirmwareFile(0xD4), {0x01, 0x02, 0x00, 0x00}});
  // The copy must stop after the node's 20 bytes. The bytes behind them would read as a node of
  // Length 0 and make the path invalid.
  EFI_DEVICE_PATH_PROTOCOL *Joined = DevicePathAppendNode(nullptr, AsPath(NodeAndJunk));
  ASSERT_NE(nullptr, Joined);
  EXPECT_EQ(Join({FirmwareFile(0xD4), End()}), Take(Joined));
}

// The result is a copy and not the argument itself, so it can be freed while the original stays in
// use. With both arguments null it is a bare end node.
TEST_F(DevicePathAppendTest, MissingNodeGivesACopyOfThePath) {
  EFI_DEVICE_PATH_PROTOCOL *Copy = DevicePathAppendNode(AsPath(First), nullptr);
  ASSERT_NE(nullptr, Copy);
  EXPECT_EQ(First, Take(Copy));
  EFI_DEVICE_PATH_PROTOCOL *Empty = DevicePathAppendNode(nullptr, nullptr);
  ASSERT_NE(nullptr, Empty);
  EXPECT_EQ(End(), Take(Empty));
}

TEST_F(DevicePathAppendTest, ShortNodeGivesNull) {
  const BYTES Short = Node(MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_FILE_DP, 3);
  EXPECT_EQ(nullptr, DevicePathAppendNode(AsPath(First), AsPath(Short)));
  // The length is checked before the temporary path is made.
  EXPECT_EQ(0u, Pool.Allocations);
}

TEST_F(DevicePathAppendTest, InvalidPathGivesNullAndFreesTheTemporary) {
  const BYTES File = FirmwareFile(0xD4);
  EXPECT_EQ(nullptr, DevicePathAppendNode(AsPath(BadEnd), AsPath(File)));
  // Compares the two counters instead of expecting zero, so the test holds however many buffers
  // are made before the invalid path is noticed, as long as they are given back.
  EXPECT_EQ(Pool.Allocations, Pool.Frees);
}

TEST_F(DevicePathAppendTest, NodeAllocationFailuresGiveNull) {
  const BYTES File = FirmwareFile(0xD4);
  for (UINTN Failing : {1u, 2u}) {  // the temporary path, then the result
    SCOPED_TRACE(testing::Message() << "allocation " << Failing << " fails");
    Pool.Allocations = 0;
    Pool.FailAllocation = Failing;
    EXPECT_EQ(nullptr, DevicePathAppendNode(AsPath(First), AsPath(File)));
    // Matters most when the second allocation fails, because the temporary path from the first one
    // then has to be freed.
    EXPECT_TRUE(Pool.Live.empty());
  }
}

// ---------------------------------------------------------------------------
struct HANDLE_PROTOCOL_RECORD {
  EFI_HANDLE Handle = nullptr;
  const EFI_GUID *Protocol = nullptr;
  EFI_STATUS Status = EFI_SUCCESS;
  VOID *Interface = nullptr;
};
HANDLE_PROTOCOL_RECORD HandleProtocolCall;

// Stores the arguments and gives the prepared answer without looking at the handle, so a made-up
// handle value will do.
EFI_STATUS EFIAPI FakeHandleProtocol(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID **Interface) {
  HandleProtocolCall.Handle = Handle;
  HandleProtocolCall.Protocol = Protocol;
  *Interface = HandleProtocolCall.Interface;  // written even on failure
  return HandleProtocolCall.Status;
}

class DevicePathOfHandleTest : public lib_test::LibServicesFixture {
 protected:
  void SetUp() override {
    LibServicesFixture::SetUp();
    // The record is global, so the answer set by an earlier test has to be cleared.
    HandleProtocolCall = {};
    BootServices.HandleProtocol = FakeHandleProtocol;
  }
  const BYTES Path = Join({Vendor(0x5E), End()});
  // An arbitrary value that is compared but never dereferenced.
  EFI_HANDLE const Handle = reinterpret_cast<EFI_HANDLE>(0x1234);
};

TEST_F(DevicePathOfHandleTest, GivesTheHandlesOwnPath) {
  HandleProtocolCall.Interface = const_cast<UINT8 *>(Path.data());
  // The same address comes back, not a copy. The path belongs to the handle, so the caller must
  // not free it.
  EXPECT_EQ(AsPath(Path), DevicePathOfHandle(Handle));
  EXPECT_EQ(Handle, HandleProtocolCall.Handle);
  ASSERT_NE(nullptr, HandleProtocolCall.Protocol);
  EXPECT_TRUE(GuidEquals(gEfiDevicePathProtocolGuid, *HandleProtocolCall.Protocol));
  EXPECT_EQ(0u, Pool.Allocations);
}

TEST_F(DevicePathOfHandleTest, ErrorGivesNull) {
  // Interface is set although the call will fail, so code that returned the pointer without
  // checking the status would be caught.
  HandleProtocolCall.Interface = const_cast<UINT8 *>(Path.data());
  HandleProtocolCall.Status = EFI_UNSUPPORTED;
  EXPECT_EQ(nullptr, DevicePathOfHandle(Handle));
}

}  // namespace
