// The emulated HII Database: the checks of NewPackageList (a malformed list
// registers nothing), the handles, listing and exporting with the size
// protocol, removal and update, the protocol table over the C++ object, and
// the accessors that the HII String protocol will build on.
#include <gtest/gtest.h>

#include <set>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "emulator/hii/HiiDatabase.h"
#include "emulator/hii/HiiPackageCheck.h"

namespace {

using emu::HiiDatabase;
typedef std::vector<UINT8> BYTES;

// Each list GUID can be registered once per database, so tests that need several lists side by
// side take a different one for each. kPackageGuid and kOtherGuid are put inside GUID packages
// instead, which lets a test tell a match on the package's GUID from one on the list's.
constexpr EFI_GUID kListA = {0xA0A0A0A0, 0x0001, 0x0001, {1, 1, 1, 1, 1, 1, 1, 1}};
constexpr EFI_GUID kListB = {0xB0B0B0B0, 0x0002, 0x0002, {2, 2, 2, 2, 2, 2, 2, 2}};
constexpr EFI_GUID kListC = {0xC0C0C0C0, 0x0003, 0x0003, {3, 3, 3, 3, 3, 3, 3, 3}};
constexpr EFI_GUID kPackageGuid = {0x9D9D9D9D, 0x0004, 0x0004, {4, 4, 4, 4, 4, 4, 4, 4}};
constexpr EFI_GUID kOtherGuid = {0x8E8E8E8E, 0x0005, 0x0005, {5, 5, 5, 5, 5, 5, 5, 5}};

// A package header of any length and type, followed by Body.
BYTES Package(UINT8 Type, UINT32 Length, BYTES Body = {}) {
  // Length goes into the low 24 bits, lowest byte first, and Type into the fourth byte. Length is
  // not compared with Body, so a caller can build a package that lies:
  // Package(EFI_HII_PACKAGE_FORMS, 200) is 4 bytes long and claims 200.
  BYTES Bytes = {UINT8(Length), UINT8(Length >> 8), UINT8(Length >> 16), Type};
  Bytes.insert(Bytes.end(), Body.begin(), Body.end());
  return Bytes;
}

// A well-formed package of Type whose body is Size bytes of Fill.
BYTES Filled(UINT8 Type, UINT32 Size, UINT8 Fill) { return Package(Type, Size + 4, BYTES(Size, Fill)); }

// Ten bytes in all, a 4-byte header and 6 of Fill. The offsets expected below rest on this: after
// the 20-byte list header and one Forms() the next package starts at 30, or 0x1E.
BYTES Forms(UINT8 Fill = 0x11) { return Filled(EFI_HII_PACKAGE_FORMS, 6, Fill); }
BYTES End() { return Package(EFI_HII_PACKAGE_END, 4); }

BYTES GuidPackage(const EFI_GUID &Guid) {
  const UINT8 *Bytes = reinterpret_cast<const UINT8 *>(&Guid);
  // 20 is the 4-byte header plus the 16-byte GUID. The braces hold two pointers, which pick the
  // vector's range constructor and so copy the GUID's bytes in memory order.
  return Package(EFI_HII_PACKAGE_TYPE_GUID, 20, {Bytes, Bytes + 16});
}

// Copies in the host's byte order, and memcpy spares At from having to be aligned. The caller must
// make sure that At + 4 lies within Bytes, as nothing is checked here.
void Put32(BYTES &Bytes, std::size_t At, UINT32 Value) { std::memcpy(&Bytes[At], &Value, 4); }

// A string package: the fixed header, the language, an END block. The
// three header fields can be overridden to break it.
BYTES Strings(const char *Language, UINT32 HdrSize = 0, UINT32 InfoOffset = 0) {
  std::size_t LanguageBytes = std::strlen(Language) + 1;
  // 46 is the fixed part: header 4, HdrSize 4, StringInfoOffset 4, the language window 32 and the
  // language name id 2. "en-US" with its NUL adds 6, so Natural is 52 and the whole package, with
  // its END byte, is 53.
  UINT32 Natural = UINT32(46 + LanguageBytes);
  BYTES Bytes(Natural + 1, 0);  // the header, then EFI_HII_SIBT_END
  // One 32-bit write sets both header fields, the length in the low 24 bits and the type in the
  // top byte. This matches what Package() writes byte by byte on a little-endian host.
  Put32(Bytes, 0, UINT32(Bytes.size()) | UINT32(EFI_HII_PACKAGE_STRINGS) << 24);
  // Zero stands for "not overridden", so a test cannot ask for a field that is really 0. By
  // default both fields are equal, as the string blocks start right where the header and its
  // language end.
  Put32(Bytes, 4, HdrSize != 0 ? HdrSize : Natural);
  Put32(Bytes, 8, InfoOffset != 0 ? InfoOffset : Natural);
  Bytes[44] = 1;  // language name: string 1
  std::memcpy(&Bytes[46], Language, LanguageBytes);
  return Bytes;
}

// A package list of the given packages; PackageLength is their sum plus
// 20 unless Length says otherwise.
BYTES List(const EFI_GUID &Guid, std::initializer_list<BYTES> Packages, UINT32 Length = 0) {
  // Room for the list header, 16 bytes of GUID and 4 of PackageLength. The length is written last
  // because it is taken from the final size: Forms() and End() give 20 + 10 + 4 = 34.
  BYTES Bytes(20);
  std::memcpy(Bytes.data(), &Guid, 16);
  for (const BYTES &Each : Packages) {
    Bytes.insert(Bytes.end(), Each.begin(), Each.end());
  }
  Put32(Bytes, 16, Length != 0 ? Length : UINT32(Bytes.size()));
  return Bytes;
}

// The result points into Bytes and owns nothing, so the vector must outlive its use and must not
// be resized meanwhile. A temporary list works as an argument because it lives until the end of
// the full call expression.
const EFI_HII_PACKAGE_LIST_HEADER *AsList(const BYTES &Bytes) {
  return reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(Bytes.data());
}

// Opaque values such as 0x1000 and 0x7000 that point at nothing and are meant for comparing. N
// must not be 0, as that gives the null handle that stands for a list without a driver.
EFI_HANDLE FakeDriverHandle(UINTN N) { return reinterpret_cast<EFI_HANDLE>(0x1000 * N); }

// GoogleTest builds a new fixture for every test, so each starts with an empty database and a
// handle serial of 0.
class HiiDatabaseTest : public ::testing::Test {
 protected:
  // A failed registration is recorded but does not stop the test, and the null that Handle started
  // with is returned. Tests that could not go on without the list check the result with ASSERT_NE.
  EFI_HII_HANDLE Register(const BYTES &Bytes, EFI_HANDLE Driver = nullptr) {
    EFI_HII_HANDLE Handle = nullptr;
    EXPECT_EQ(EFI_SUCCESS, Db.NewPackageList(AsList(Bytes), Driver, &Handle));
    return Handle;
  }

  std::vector<EFI_HII_HANDLE> ListAll(UINT8 Type, const EFI_GUID *Guid = nullptr,
                                      EFI_STATUS *Status = nullptr) {
    // There is room for 8 handles, and a database with more matches than that would come back as
    // an empty vector with a failing status. Enlarge the array before a test registers more lists.
    EFI_HII_HANDLE Handles[8] = {};
    UINTN Length = sizeof(Handles);
    EFI_STATUS Result = Db.ListPackageLists(Type, Guid, &Length, Handles);
    if (Status != nullptr) {
      *Status = Result;
    }
    // Length counts bytes on the way in and out, hence the division: 16 bytes are two handles of
    // 8. An error also yields an empty vector, so a caller that must tell the reasons apart passes
    // Status.
    return Result == EFI_SUCCESS
               ? std::vector<EFI_HII_HANDLE>(Handles, Handles + Length / sizeof(EFI_HII_HANDLE))
               : std::vector<EFI_HII_HANDLE>{};
  }

  // Declared before Db because members are built in declaration order and destroyed in reverse.
  // The counter is thus set to 0 before the database receives its address, and outlives it.
  UINT64 HandleSerial = 0;  // one machine's, shared by all its boots' databases
  HiiDatabase Db{&HandleSerial};
};

// ---------------------------------------------------------------------------
// NewPackageList

TEST_F(HiiDatabaseTest, RegistersACopyOfAWellFormedList) {
  BYTES Bytes = List(kListA, {Strings("en-US"), Strings("de-DE"), Forms(), End()});
  EFI_HII_HANDLE Handle = Register(Bytes, FakeDriverHandle(1));
  ASSERT_NE(nullptr, Handle);
  // Kept aside before the caller's buffer is overwritten with 0xFF. If the database only pointed
  // at that buffer, the export compared below would be all 0xFF instead of these bytes.
  const BYTES Registered = Bytes;
  std::fill(Bytes.begin(), Bytes.end(), 0xFF);  // the caller frees or reuses its buffer

  ASSERT_EQ(1u, Db.PackageLists().size());
  const emu::HiiPackageList &Entry = Db.PackageLists()[0];
  EXPECT_EQ(Handle, Entry.Handle);
  EXPECT_TRUE(GuidEquals(kListA, Entry.Guid));
  EXPECT_EQ(FakeDriverHandle(1), Entry.DriverHandle);
  // Size() covers the list header and the end package as well: 20 + 53 + 53 + 10 + 4 = 140.
  // Packages holds three entries because the end package is not stored as one of them, yet Export
  // writes it out again.
  EXPECT_EQ(Registered.size(), Entry.Size());
  ASSERT_EQ(3u, Entry.Packages.size());
  EXPECT_EQ(EFI_HII_PACKAGE_FORMS, Entry.Packages[2].Type);
  EXPECT_EQ(Registered, Db.Export(Handle));
  EXPECT_EQ(&Entry, Db.Find(Handle));
}

TEST_F(HiiDatabaseTest, AcceptsEveryPackageType) {
  const UINT8 Types[] = {EFI_HII_PACKAGE_FORMS,
                         EFI_HII_PACKAGE_FONTS,
                         EFI_HII_PACKAGE_IMAGES,
                         EFI_HII_PACKAGE_SIMPLE_FONTS,
                         EFI_HII_PACKAGE_DEVICE_PATH,
                         EFI_HII_PACKAGE_KEYBOARD_LAYOUT,
                         EFI_HII_PACKAGE_ANIMATIONS,
                         0xE0,
                         0xFF};
  // GUID and string packages are added separately because their bodies are checked, for a full
  // GUID and for a sound string header. The types in the array pass with two arbitrary bytes as a
  // body.
  BYTES Bytes = List(kListA, {GuidPackage(kPackageGuid), Strings("fr-FR")});
  for (UINT8 Type : Types) {
    BYTES Each = Filled(Type, 2, Type);
    Bytes.insert(Bytes.end(), Each.begin(), Each.end());
  }
  Bytes.insert(Bytes.end(), {4, 0, 0, EFI_HII_PACKAGE_END});
  // List() wrote the length of the first two packages alone, so it must be set again after the
  // others and the end package were appended. Otherwise the list would claim 93 bytes instead of
  // 151.
  Put32(Bytes, 16, UINT32(Bytes.size()));
  ASSERT_NE(nullptr, Register(Bytes));
  // Two packages from List() and nine from Types make 11; the end package is not counted.
  EXPECT_EQ(11u, Db.PackageLists()[0].Packages.size());
}

// One broken list and the exact text the checker must give for it. Comparing the text, not just
// the status, proves that the list failed for the intended reason and not for some other flaw in
// its bytes.
struct MalformedList {
  const char *Name;
  BYTES Bytes;  // PackageLength bytes at least are readable
  const char *Fault;
};

TEST_F(HiiDatabaseTest, MalformedListsRegisterNothing) {
  BYTES EndFirst = List(kListA, {End(), Forms()});
  // Package numbers in the texts count from 1 and offsets from the start of the list, so the first
  // package is at 0x14, just after the 20-byte header. The smallest list is 24 bytes, a header and
  // an end package; the upper bound is what the caller says is readable. With PackageLength 28,
  // Forms() would span 20 to 30 and so runs past the end.
  const MalformedList Cases[] = {
      {"header only", List(kListA, {}), "package list length 20 is outside 24..20"},
      {"PackageLength 23", List(kListA, {End()}, 23), "package list length 23 is outside 24..24"},
      {"PackageLength below the packages' sum", List(kListA, {Forms(), End()}, 28),
       "package 1 at offset 0x14: length 10 runs past the end of the list"},
      {"PackageLength above the packages' sum", List(kListA, {Forms(), End()}, 38),
       "package list length 38 is outside 24..34"},
      {"package header cut by the list end", List(kListA, {Forms(), {0, 0}}),
       "package 2 at offset 0x1E: header runs past the end of the list"},
      {"package of length 2", List(kListA, {Package(EFI_HII_PACKAGE_FORMS, 2), End()}),
       "package 1 at offset 0x14: length 2 is below 4"},
      {"package of length 0", List(kListA, {Package(EFI_HII_PACKAGE_FORMS, 0), End()}),
       "package 1 at offset 0x14: length 0 is below 4"},
      {"package past the list", List(kListA, {Package(EFI_HII_PACKAGE_FORMS, 200), End()}),
       "package 1 at offset 0x14: length 200 runs past the end of the list"},
      {"reserved type 0x03", List(kListA, {Filled(0x03, 2, 0), End()}),
       "package 1 at offset 0x14: type 0x3 is not a package type"},
      {"type 0x00", List(kListA, {Filled(0x00, 2, 0), End()}),
       "package 1 at offset 0x14: type 0x0 is not a package type"},
      {"type 0x0B", List(kListA, {Forms(), Filled(0x0B, 2, 0), End()}),
       "package 2 at offset 0x1E: type 0xB is not a package type"},
      {"no end package", List(kListA, {Forms(), Forms()}), "the list has no end package"},
      {"end package of length 8", List(kListA, {Forms(), Filled(EFI_HII_PACKAGE_END, 4, 0)}),
       "package 2 at offset 0x1E: end package of length 8 is not the last 4 bytes of the list"},
      {"two end packages", List(kListA, {Forms(), End(), End()}),
       "package 2 at offset 0x1E: end package of length 4 is not the last 4 bytes of the list"},
      {"end package first", EndFirst,
       "package 1 at offset 0x14: end package of length 4 is not the last 4 bytes of the list"},
      {"GUID package without its GUID", List(kListA, {Filled(EFI_HII_PACKAGE_TYPE_GUID, 8, 0), End()}),
       "package 1 at offset 0x14: length 12 is below 20"},
      {"string package HdrSize past the package", List(kListA, {Strings("en-US", 60), End()}),
       "package 1 at offset 0x14: string package HdrSize 60 is outside 47..53"},
      {"string package HdrSize inside the fixed header", List(kListA, {Strings("en-US", 40), End()}),
       "package 1 at offset 0x14: string package HdrSize 40 is outside 47..53"},
      {"string package language without NUL", List(kListA, {Strings("en-US", 51), End()}),
       "package 1 at offset 0x14: string package language has no terminator within HdrSize"},
      {"string blocks inside the header", List(kListA, {Strings("en-US", 0, 50), End()}),
       "package 1 at offset 0x14: string package StringInfoOffset 50 is outside 52..53"},
      {"string blocks past the package", List(kListA, {Strings("en-US", 0, 54), End()}),
       "package 1 at offset 0x14: string package StringInfoOffset 54 is outside 52..53"},
  };
  // The string cases rest on a 53-byte "en-US" package. HdrSize must be 47 to 53, the fixed 46 and
  // at least one language byte up to the whole package. At 51 it covers "en-US" but stops before
  // the NUL at offset 51. StringInfoOffset must be 52 to 53, from HdrSize to the package's end.
  for (const MalformedList &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::string Fault;
    EXPECT_EQ(EFI_INVALID_PARAMETER, emu::CheckPackageList(Case.Bytes.data(), Case.Bytes.size(), &Fault));
    EXPECT_EQ(Case.Fault, Fault);
    // A recognisable value that must survive the call: a refused list may not write the caller's
    // handle.
    EFI_HII_HANDLE Handle = reinterpret_cast<EFI_HII_HANDLE>(0x77);
    BYTES Readable = Case.Bytes;
    // NewPackageList gets a pointer and no size, so it has nothing but PackageLength to go by. The
    // list that claims 38 bytes has 34, and without the padding the database would read past the
    // vector.
    Readable.resize(std::max<std::size_t>(Readable.size(), 0x10000));  // for a PackageLength past the bytes
    EXPECT_EQ(EFI_INVALID_PARAMETER, Db.NewPackageList(AsList(Readable), FakeDriverHandle(1), &Handle));
    EXPECT_EQ(reinterpret_cast<EFI_HII_HANDLE>(0x77), Handle);
    // All cases share one database, so a list that slipped in would fail this check for its own
    // case and for those after it.
    EXPECT_TRUE(Db.PackageLists().empty());
  }
}

TEST_F(HiiDatabaseTest, NewPackageListArguments) {
  BYTES Bytes = List(kListA, {Forms(), End()});
  EFI_HII_HANDLE Handle = nullptr;
  EXPECT_EQ(EFI_INVALID_PARAMETER, Db.NewPackageList(nullptr, nullptr, &Handle));
  EXPECT_EQ(EFI_INVALID_PARAMETER, Db.NewPackageList(AsList(Bytes), nullptr, nullptr));
  // Checked before the valid registration, so that the count of 1 at the end can come from that
  // registration alone and the refused duplicate has added nothing.
  EXPECT_TRUE(Db.PackageLists().empty());
  ASSERT_NE(nullptr, Register(Bytes));
  EXPECT_EQ(EFI_INVALID_PARAMETER, Db.NewPackageList(AsList(Bytes), nullptr, &Handle))
      << "a list GUID is registered once";
  EXPECT_EQ(1u, Db.PackageLists().size());
}

TEST_F(HiiDatabaseTest, HandlesAreDistinctAndNeverReused) {
  // A second database on the same counter, like the next boot of one machine. Since both draw from
  // HandleSerial, a handle left over from one boot cannot match a list of another.
  HiiDatabase Second{&HandleSerial};
  EFI_HII_HANDLE A = Register(List(kListA, {End()}));
  EFI_HII_HANDLE B = Register(List(kListB, {End()}));
  EFI_HII_HANDLE InSecond = nullptr;
  BYTES Again = List(kListA, {End()});
  // The GUID is already registered in Db and is accepted here, so the rule of one list per GUID
  // holds within a database and not across those sharing a counter.
  ASSERT_EQ(EFI_SUCCESS, Second.NewPackageList(AsList(Again), nullptr, &InSecond));
  ASSERT_EQ(EFI_SUCCESS, Db.RemovePackageList(A));
  // Removing A frees its GUID for another registration, but the handle must be a new one. The
  // loops below compare each of the four handles with those after it, six pairs in all.
  EFI_HII_HANDLE C = Register(List(kListA, {End()}));
  std::vector<EFI_HII_HANDLE> All = {A, B, InSecond, C};
  for (std::size_t I = 0; I < All.size(); I++) {
    EXPECT_NE(nullptr, All[I]);
    for (std::size_t J = I + 1; J < All.size(); J++) {
      EXPECT_NE(All[I], All[J]) << I << " and " << J;
    }
  }
  EXPECT_EQ(nullptr, Second.Find(B));
}

TEST_F(HiiDatabaseTest, GetPackageListHandleGivesTheDriverHandle) {
  EFI_HII_HANDLE WithDriver = Register(List(kListA, {Forms(), End()}), FakeDriverHandle(7));
  EFI_HII_HANDLE WithoutDriver = Register(List(kListB, {Forms(), End()}));
  EFI_HANDLE Driver = nullptr;
  EXPECT_EQ(EFI_SUCCESS, Db.GetPackageListHandle(WithDriver, &Driver));
  EXPECT_EQ(FakeDriverHandle(7), Driver);
  // A known list without a driver gives EFI_NOT_FOUND, while an unknown or null list handle gives
  // EFI_INVALID_PARAMETER. Callers can thus tell "no driver" from "no such list".
  EXPECT_EQ(EFI_NOT_FOUND, Db.GetPackageListHandle(WithoutDriver, &Driver));
  EXPECT_EQ(EFI_INVALID_PARAMETER, Db.GetPackageListHandle(reinterpret_cast<EFI_HII_HANDLE>(0x55), &Driver));
  EXPECT_EQ(EFI_INVALID_PARAMETER, Db.GetPackageListHandle(nullptr, &Driver));
  EXPECT_EQ(EFI_INVALID_PARAMETER, Db.GetPackageListHandle(WithDriver, nullptr));
}

// ---------------------------------------------------------------------------
// ListPackageLists

TEST_F(HiiDatabaseTest, ListsByPackageType) {
  EFI_HII_HANDLE A = Register(List(kListA, {Strings("en-US"), Forms(), End()}));
  EFI_HII_HANDLE B = Register(List(kListB, {Strings("en-US"), End()}));
  EFI_HII_HANDLE C = Register(List(kListC, {GuidPackage(kPackageGuid), End()}));
  struct Case {
    const char *Name;
    UINT8 Type;
    const EFI_GUID *Guid;
    EFI_STATUS Status;
    std::vector<EFI_HII_HANDLE> Handles;
  };
  // The GUID is matched against the GUID inside a package, so asking for kListA finds nothing
  // although a list bears it. Type and GUID must also agree: the GUID type needs a GUID and
  // another type must come without one, or the call is refused before it can report that nothing
  // was found.
  const Case Cases[] = {
      {"all", EFI_HII_PACKAGE_TYPE_ALL, nullptr, EFI_SUCCESS, {A, B, C}},
      {"strings", EFI_HII_PACKAGE_STRINGS, nullptr, EFI_SUCCESS, {A, B}},
      {"forms", EFI_HII_PACKAGE_FORMS, nullptr, EFI_SUCCESS, {A}},
      {"GUID package", EFI_HII_PACKAGE_TYPE_GUID, &kPackageGuid, EFI_SUCCESS, {C}},
      {"list GUID is no package GUID", EFI_HII_PACKAGE_TYPE_GUID, &kListA, EFI_NOT_FOUND, {}},
      {"other package GUID", EFI_HII_PACKAGE_TYPE_GUID, &kOtherGuid, EFI_NOT_FOUND, {}},
      {"fonts", EFI_HII_PACKAGE_FONTS, nullptr, EFI_NOT_FOUND, {}},
      {"GUID type without a GUID", EFI_HII_PACKAGE_TYPE_GUID, nullptr, EFI_INVALID_PARAMETER, {}},
      {"a GUID with another type", EFI_HII_PACKAGE_STRINGS, &kPackageGuid, EFI_INVALID_PARAMETER, {}},
  };
  for (const Case &Each : Cases) {
    SCOPED_TRACE(Each.Name);
    EFI_STATUS Status = EFI_SUCCESS;
    EXPECT_EQ(Each.Handles, ListAll(Each.Type, Each.Guid, &Status));
    EXPECT_EQ(Each.Status, Status);
  }
}

TEST_F(HiiDatabaseTest, ListSizeProtocol) {
  EFI_HII_HANDLE A = Register(List(kListA, {Forms(), End()}));
  EFI_HII_HANDLE B = Register(List(kListB, {Forms(), End()}));
  // Two handles, 16 bytes where a handle takes 8. Lengths in this call are bytes, not numbers of
  // handles.
  const UINTN Needed = 2 * sizeof(EFI_HII_HANDLE);

  UINTN Length = 0;
  // With a length of 0 a null buffer is a query for the size and not an error.
  EXPECT_EQ(EFI_BUFFER_TOO_SMALL, Db.ListPackageLists(EFI_HII_PACKAGE_TYPE_ALL, nullptr, &Length, nullptr));
  EXPECT_EQ(Needed, Length);

  EFI_HII_HANDLE Handles[3] = {nullptr, nullptr, reinterpret_cast<EFI_HII_HANDLE>(0x99)};
  // One byte short still leaves room for the first handle, but Handles[0] must stay null: the call
  // writes the full result or nothing.
  Length = Needed - 1;
  EXPECT_EQ(EFI_BUFFER_TOO_SMALL, Db.ListPackageLists(EFI_HII_PACKAGE_TYPE_ALL, nullptr, &Length, Handles));
  EXPECT_EQ(Needed, Length);
  EXPECT_EQ(nullptr, Handles[0]);

  // An exact buffer and one with a handle to spare. The larger length must come back reduced to
  // what was written, and the 0x99 in the third slot shows that nothing was stored beyond it.
  for (UINTN Given : {Needed, sizeof(Handles)}) {
    SCOPED_TRACE(Given);
    Length = Given;
    EXPECT_EQ(EFI_SUCCESS, Db.ListPackageLists(EFI_HII_PACKAGE_TYPE_ALL, nullptr, &Length, Handles));
    EXPECT_EQ(Needed, Length);
    EXPECT_EQ(A, Handles[0]);
    EXPECT_EQ(B, Handles[1]);
    EXPECT_EQ(reinterpret_cast<EFI_HII_HANDLE>(0x99), Handles[2]);
  }

  EXPECT_EQ(EFI_INVALID_PARAMETER, Db.ListPackageLists(EFI_HII_PACKAGE_TYPE_ALL, nullptr, nullptr, Handles));
  Length = sizeof(Handles);
  // The same null buffer that served as a query above is an error once the length says that the
  // handles would fit.
  EXPECT_EQ(EFI_INVALID_PARAMETER, Db.ListPackageLists(EFI_HII_PACKAGE_TYPE_ALL, nullptr, &Length, nullptr));
}

TEST_F(HiiDatabaseTest, EmptyDatabaseListsNothing) {
  UINTN Length = 0;
  // Even as a size query this is EFI_NOT_FOUND. Exporting from an empty database behaves
  // differently and succeeds with size 0.
  EXPECT_EQ(EFI_NOT_FOUND, Db.ListPackageLists(EFI_HII_PACKAGE_TYPE_ALL, nullptr, &Length, nullptr));
}

// ---------------------------------------------------------------------------
// ExportPackageLists

TEST_F(HiiDatabaseTest, ExportSizeProtocolForOneList) {
  // A first list that is not asked for, so that an export which ignored the handle would give the
  // wrong size and bytes.
  Register(List(kListA, {Forms(0x22), End()}));
  const BYTES Second = List(kListB, {Strings("en-US"), Forms(0x33), End()});
  EFI_HII_HANDLE Handle = Register(Second);

  UINTN Size = 0;
  EXPECT_EQ(EFI_BUFFER_TOO_SMALL, Db.ExportPackageLists(Handle, &Size, nullptr));
  EXPECT_EQ(Second.size(), Size);

  // Eight bytes more than the list's 87, all 0xEE. An untouched first byte shows that a short
  // buffer is not partly filled, and the byte just after the list shows that a fitting export
  // stops at its end.
  BYTES Buffer(Second.size() + 8, 0xEE);
  Size = Second.size() - 1;
  EXPECT_EQ(
      EFI_BUFFER_TOO_SMALL,
      Db.ExportPackageLists(Handle, &Size, reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(Buffer.data())));
  EXPECT_EQ(Second.size(), Size);
  EXPECT_EQ(0xEE, Buffer[0]);

  for (UINTN Given : {Second.size(), Buffer.size()}) {
    SCOPED_TRACE(Given);
    Size = Given;
    ASSERT_EQ(
        EFI_SUCCESS,
        Db.ExportPackageLists(Handle, &Size, reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(Buffer.data())));
    EXPECT_EQ(Second.size(), Size);
    EXPECT_EQ(Second, BYTES(Buffer.begin(), Buffer.begin() + Size));
    EXPECT_EQ(0xEE, Buffer[Size]);
  }
}

TEST_F(HiiDatabaseTest, ExportOfAllListsInRegistrationOrder) {
  // The lists are registered with kListB ahead of kListA, so an export sorted by GUID would not
  // match the expected order.
  const BYTES First = List(kListB, {Forms(0x22), End()});
  const BYTES Second = List(kListA, {GuidPackage(kPackageGuid), End()});
  Register(First);
  Register(Second);
  // A null handle exports every list, one after another, each with its own header and end package:
  // 34 + 44 = 78 bytes with nothing between or around them.
  BYTES Expected = First;
  Expected.insert(Expected.end(), Second.begin(), Second.end());

  UINTN Size = 0;
  EXPECT_EQ(EFI_BUFFER_TOO_SMALL, Db.ExportPackageLists(nullptr, &Size, nullptr));
  ASSERT_EQ(Expected.size(), Size);
  BYTES Buffer(Size);
  ASSERT_EQ(EFI_SUCCESS, Db.ExportPackageLists(
                             nullptr, &Size, reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(Buffer.data())));
  EXPECT_EQ(Expected, Buffer);
}

TEST_F(HiiDatabaseTest, ExportArguments) {
  EFI_HII_HANDLE Handle = Register(List(kListA, {Forms(), End()}));
  BYTES Buffer(64);
  auto *Out = reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(Buffer.data());
  // 64 bytes are more than the 34 of the list, so the errors below come from the arguments and not
  // from a short buffer.
  UINTN Size = Buffer.size();
  EXPECT_EQ(EFI_NOT_FOUND, Db.ExportPackageLists(reinterpret_cast<EFI_HII_HANDLE>(0x55), &Size, Out));
  EXPECT_EQ(EFI_INVALID_PARAMETER, Db.ExportPackageLists(Handle, nullptr, Out));
  EXPECT_EQ(EFI_INVALID_PARAMETER, Db.ExportPackageLists(Handle, &Size, nullptr));
  ASSERT_EQ(EFI_SUCCESS, Db.RemovePackageList(Handle));
  Size = 0;
  EXPECT_EQ(EFI_SUCCESS, Db.ExportPackageLists(nullptr, &Size, nullptr)) << "nothing to export fits anywhere";
  EXPECT_EQ(0u, Size);
}

// ---------------------------------------------------------------------------
// Removal and update

TEST_F(HiiDatabaseTest, RemovedListIsGone) {
  EFI_HII_HANDLE A = Register(List(kListA, {Forms(), End()}));
  EFI_HII_HANDLE B = Register(List(kListB, {Forms(), End()}));
  ASSERT_EQ(EFI_SUCCESS, Db.RemovePackageList(A));
  EXPECT_EQ(EFI_NOT_FOUND, Db.RemovePackageList(A));
  // Here a null handle is just an unknown one. It does not mean all lists, as it does for
  // exporting, and list B must still be there afterwards.
  EXPECT_EQ(EFI_NOT_FOUND, Db.RemovePackageList(nullptr));
  EXPECT_EQ(std::vector<EFI_HII_HANDLE>{B}, ListAll(EFI_HII_PACKAGE_TYPE_ALL));
  EXPECT_EQ(nullptr, Db.Find(A));
  EXPECT_TRUE(Db.Export(A).empty());
}

TEST_F(HiiDatabaseTest, UpdateReplacesPackagesOfTheTypesItBrings) {
  EFI_HII_HANDLE Handle = Register(List(
      kListA, {Strings("en-US"), Forms(0x11), GuidPackage(kPackageGuid), GuidPackage(kOtherGuid), End()}));
  // Its GUID differs from the registered list's on purpose. It brings two string packages for one
  // and a GUID package that matches just one of the two stored.
  BYTES Update = List(kListB, {Strings("fr-FR"), Strings("de-DE"), GuidPackage(kOtherGuid), End()});
  ASSERT_EQ(EFI_SUCCESS, Db.UpdatePackageList(Handle, AsList(Update)));

  const emu::HiiPackageList *Updated = Db.Find(Handle);
  ASSERT_NE(nullptr, Updated);
  EXPECT_TRUE(GuidEquals(kListA, Updated->Guid)) << "the list keeps its GUID";
  // Forms and the kPackageGuid package survive, as the update has no counterpart for them; GUID
  // packages are replaced by their GUID and not by type alone. The update's three packages follow
  // the survivors in their own order, which makes five.
  ASSERT_EQ(5u, Updated->Packages.size());
  EXPECT_EQ(Forms(0x11), Updated->Packages[0].Bytes);
  EXPECT_EQ(GuidPackage(kPackageGuid), Updated->Packages[1].Bytes);
  EXPECT_EQ(Strings("fr-FR"), Updated->Packages[2].Bytes);
  EXPECT_EQ(Strings("de-DE"), Updated->Packages[3].Bytes);
  EXPECT_EQ(GuidPackage(kOtherGuid), Updated->Packages[4].Bytes);
}

TEST_F(HiiDatabaseTest, UpdateArguments) {
  const BYTES Original = List(kListA, {Forms(), End()});
  EFI_HII_HANDLE Handle = Register(Original);
  // The end package is missing. Good, in contrast, is well formed, so that the unknown handle is
  // the sole reason for its refusal.
  BYTES Malformed = List(kListB, {Forms()});
  BYTES Good = List(kListB, {Strings("en-US"), End()});
  EXPECT_EQ(EFI_INVALID_PARAMETER, Db.UpdatePackageList(Handle, AsList(Malformed)));
  EXPECT_EQ(EFI_INVALID_PARAMETER, Db.UpdatePackageList(Handle, nullptr));
  EXPECT_EQ(EFI_NOT_FOUND, Db.UpdatePackageList(reinterpret_cast<EFI_HII_HANDLE>(0x55), AsList(Good)));
  EXPECT_EQ(Original, Db.Export(Handle));
}

// ---------------------------------------------------------------------------
// The protocol table

TEST_F(HiiDatabaseTest, ProtocolMembersReachTheirDatabase) {
  // A second database whose table is in use at the same time. Both must be found from their own
  // table pointers, so a list registered through one may not appear in the other.
  HiiDatabase Other;
  EFI_HII_DATABASE_PROTOCOL *Protocol = Db.Protocol();
  EXPECT_EQ(&Db, HiiDatabase::FromProtocol(Protocol));
  EXPECT_EQ(&Other, HiiDatabase::FromProtocol(Other.Protocol()));

  BYTES Bytes = List(kListA, {Strings("en-US"), End()});
  EFI_HII_HANDLE Handle = nullptr;
  ASSERT_EQ(EFI_SUCCESS, Protocol->NewPackageList(Protocol, AsList(Bytes), FakeDriverHandle(3), &Handle));
  EXPECT_NE(nullptr, Db.Find(Handle));
  EXPECT_TRUE(Other.PackageLists().empty());

  EFI_HII_HANDLE Listed[2] = {};
  UINTN Length = sizeof(Listed);
  ASSERT_EQ(EFI_SUCCESS,
            Protocol->ListPackageLists(Protocol, EFI_HII_PACKAGE_STRINGS, nullptr, &Length, Listed));
  EXPECT_EQ(Handle, Listed[0]);
  UINTN Size = 0;
  EXPECT_EQ(EFI_BUFFER_TOO_SMALL, Protocol->ExportPackageLists(Protocol, Handle, &Size, nullptr));
  EXPECT_EQ(Bytes.size(), Size);
  EFI_HANDLE Driver = nullptr;
  EXPECT_EQ(EFI_SUCCESS, Protocol->GetPackageListHandle(Protocol, Handle, &Driver));
  EXPECT_EQ(FakeDriverHandle(3), Driver);
  BYTES Update = List(kListA, {Forms(), End()});
  EXPECT_EQ(EFI_SUCCESS, Protocol->UpdatePackageList(Protocol, Handle, AsList(Update)));
  // The update brings forms and no strings, so the string package stays and the forms package
  // joins it.
  EXPECT_EQ(2u, Db.Find(Handle)->Packages.size());
  EXPECT_EQ(EFI_SUCCESS, Protocol->RemovePackageList(Protocol, Handle));
  EXPECT_TRUE(Db.PackageLists().empty());
}

TEST_F(HiiDatabaseTest, ForeignThisIsRefused) {
  struct {
    EFI_HII_DATABASE_PROTOCOL Table;
    // Known zero memory behind the copied table, should the recognition look past the table's end.
    // The copy has the right function pointers but sits at an address that belongs to no database.
    UINT64 After[2];
  } Foreign = {*Db.Protocol(), {0, 0}};  // same functions, not a table of ours
  // With a list registered, a call that did reach Db would answer a length of 0 with
  // EFI_BUFFER_TOO_SMALL. EFI_INVALID_PARAMETER therefore shows that the table itself was refused.
  Register(List(kListA, {Forms(), End()}));
  EXPECT_EQ(nullptr, HiiDatabase::FromProtocol(&Foreign.Table));
  EXPECT_EQ(nullptr, HiiDatabase::FromProtocol(nullptr));
  UINTN Length = 0;
  EXPECT_EQ(EFI_INVALID_PARAMETER, Foreign.Table.ListPackageLists(&Foreign.Table, EFI_HII_PACKAGE_TYPE_ALL,
                                                                  nullptr, &Length, nullptr));
}

TEST_F(HiiDatabaseTest, NotificationAndKeyboardMembersAreUnsupported) {
  // These members must still point to functions, since a caller that tries one gets a status back
  // instead of calling through a null pointer.
  EFI_HII_DATABASE_PROTOCOL *P = Db.Protocol();
  EFI_HANDLE Notify = nullptr;
  UINT16 Length = 0;
  EXPECT_EQ(EFI_UNSUPPORTED, P->RegisterPackageNotify(P, EFI_HII_PACKAGE_STRINGS, nullptr, nullptr,
                                                      EFI_HII_DATABASE_NOTIFY_NEW_PACK, &Notify));
  EXPECT_EQ(EFI_UNSUPPORTED, P->UnregisterPackageNotify(P, Notify));
  EXPECT_EQ(EFI_UNSUPPORTED, P->FindKeyboardLayouts(P, &Length, nullptr));
  EXPECT_EQ(EFI_UNSUPPORTED, P->GetKeyboardLayout(P, &kListA, &Length, nullptr));
  EXPECT_EQ(EFI_UNSUPPORTED, P->SetKeyboardLayout(P, &kListA));
}

// ---------------------------------------------------------------------------
// Accessors for the HII String protocol

TEST_F(HiiDatabaseTest, StringPackagesOfOneList) {
  EFI_HII_HANDLE A = Register(List(kListA, {Strings("en-US"), Forms(), Strings("ja-JA"), End()}));
  EFI_HII_HANDLE B = Register(List(kListB, {Strings("de-DE"), End()}));
  // The forms package between the two is left out and the strings keep their order, so an index
  // here is not an index into Packages: "ja-JA" is 1 here and 2 there. An unknown handle gives an
  // empty result, not an error.
  auto Strings_A = Db.StringPackages(A);
  ASSERT_EQ(2u, Strings_A.size());
  EXPECT_EQ(Strings("en-US"), BYTES(Strings_A[0].begin(), Strings_A[0].end()));
  EXPECT_EQ(Strings("ja-JA"), BYTES(Strings_A[1].begin(), Strings_A[1].end()));
  EXPECT_EQ(1u, Db.StringPackages(B).size());
  EXPECT_TRUE(Db.StringPackages(reinterpret_cast<EFI_HII_HANDLE>(0x55)).empty());
}

TEST_F(HiiDatabaseTest, ReplaceAndAppendPackages) {
  EFI_HII_HANDLE Handle = Register(List(kListA, {Strings("en-US"), Forms(), End()}));
  const BYTES Longer = Strings("en-US-long");
  // The package grows from 53 to 58 bytes, and the export must show the list's own length
  // following it. The appended package goes before the end package, which makes 20 + 58 + 10 + 53
  // + 4 = 145.
  ASSERT_EQ(EFI_SUCCESS, Db.ReplacePackage(Handle, 0, Longer));
  ASSERT_EQ(EFI_SUCCESS, Db.AppendPackage(Handle, Strings("fr-FR")));
  EXPECT_EQ(List(kListA, {Longer, Forms(), Strings("fr-FR"), End()}), Db.Export(Handle));

  // After the append the valid indexes are 0 to 2, so 3 is the first one out of range.
  EXPECT_EQ(EFI_NOT_FOUND, Db.ReplacePackage(Handle, 3, Longer));
  EXPECT_EQ(EFI_NOT_FOUND, Db.AppendPackage(reinterpret_cast<EFI_HII_HANDLE>(0x55), Longer));
  BYTES Short = Longer;
  Short.pop_back();  // one byte less than its header says
  EXPECT_EQ(EFI_INVALID_PARAMETER, Db.ReplacePackage(Handle, 0, Short));
  // An end package cannot be stored, as it would close the list early. The next two are refused
  // for a HdrSize of 80 in a package of 53 bytes and for having no header at all; the count shows
  // that none was kept.
  EXPECT_EQ(EFI_INVALID_PARAMETER, Db.AppendPackage(Handle, End()));
  EXPECT_EQ(EFI_INVALID_PARAMETER, Db.AppendPackage(Handle, Strings("en-US", 80)));
  EXPECT_EQ(EFI_INVALID_PARAMETER, Db.AppendPackage(Handle, {}));
  EXPECT_EQ(3u, Db.Find(Handle)->Packages.size());
}

// A splice changes the bytes in place, sets the package's Length and gives
// it a new serial; a range outside the package's body changes nothing.
TEST_F(HiiDatabaseTest, SplicePackageEditsInPlace) {
  EFI_HII_HANDLE Handle = Register(List(kListA, {Strings("en-US"), Forms(), End()}));
  const BYTES Original = Strings("en-US");
  struct Case {
    const char *Name;
    UINTN Offset, Removed;
    BYTES Inserted;
    EFI_STATUS Status;
  };
  const UINTN Size = Original.size();
  // Size is 53. Growing inserts before the END byte and gives 55; shrinking cuts offsets 6 to 8
  // and gives 50. That cut goes through HdrSize and StringInfoOffset and still succeeds, so a
  // splice checks its range and the new length but not the string header, which its caller must
  // keep right. Offset 2 lies in the 4-byte header, and 53 + 1 passes the end.
  const Case Cases[] = {
      {"grows", Size - 1, 0, {0x22, 0x05}, EFI_SUCCESS},
      {"shrinks", 4 + 2, 3, {}, EFI_SUCCESS},
      {"same size", Size - 2, 1, {0x33}, EFI_SUCCESS},
      {"into the header", 2, 1, {0x00}, EFI_INVALID_PARAMETER},
      {"past the end", Size, 1, {}, EFI_INVALID_PARAMETER},
      {"beyond 24 bits", Size - 1, 0, BYTES(0x1000000, 0), EFI_INVALID_PARAMETER},
  };
  for (const Case &Each : Cases) {
    SCOPED_TRACE(Each.Name);
    // Each case starts from the original bytes. Restoring them gives the package a new serial too,
    // so Serial has to be read after this call.
    ASSERT_EQ(EFI_SUCCESS, Db.ReplacePackage(Handle, 0, Original));
    UINT64 Serial = Db.Find(Handle)->Packages[0].Serial;
    BYTES Expected = Original;
    // The min keeps the erase inside the vector for the case that starts at the end, 53 instead of
    // 54. Expected is built for the refused cases as well but is not compared there.
    Expected.erase(Expected.begin() + Each.Offset, Expected.begin() + std::min(Size, Each.Offset + Each.Removed));
    Expected.insert(Expected.begin() + Each.Offset, Each.Inserted.begin(), Each.Inserted.end());
    Expected[0] = UINT8(Expected.size());
    Expected[1] = UINT8(Expected.size() >> 8);
    Expected[2] = UINT8(Expected.size() >> 16);
    ASSERT_EQ(Each.Status, Db.SplicePackage(Handle, 0, Each.Offset, Each.Removed, Each.Inserted));
    const emu::HiiPackage &After = Db.Find(Handle)->Packages[0];
    EXPECT_EQ(Each.Status == EFI_SUCCESS ? Expected : Original, After.Bytes);
    // The serial must change exactly when the bytes were spliced. Code that keeps data read from a
    // package can then compare serials to learn whether it is out of date.
    EXPECT_EQ(Each.Status == EFI_SUCCESS, After.Serial != Serial);
  }
  // The range is valid for a package, offset 4 being the first body byte, so the index is what
  // fails: the list holds packages 0 and 1.
  EXPECT_EQ(EFI_NOT_FOUND, Db.SplicePackage(Handle, 2, 4, 0, BYTES{1}));
}

// Every stored or changed package gets a serial that no other package of
// the database had.
TEST_F(HiiDatabaseTest, EachStoredPackageHasANewSerial) {
  EFI_HII_HANDLE Handle = Register(List(kListA, {Strings("en-US"), Forms(), End()}));
  Register(List(kListB, {Strings("de-DE"), End()}));
  // Serials pile up here over both calls of Note, including those of packages since replaced. A
  // reused serial would not enlarge the set, so its size exposes it.
  std::set<UINT64> Seen;
  auto Note = [&] {
    for (const emu::HiiPackageList &Each : Db.PackageLists()) {
      for (const emu::HiiPackage &Stored : Each.Packages) {
        Seen.insert(Stored.Serial);
      }
    }
  };
  Note();
  EXPECT_EQ(3u, Seen.size());
  ASSERT_EQ(EFI_SUCCESS, Db.ReplacePackage(Handle, 0, Strings("en-US")));
  ASSERT_EQ(EFI_SUCCESS, Db.AppendPackage(Handle, Strings("fr-FR")));
  ASSERT_EQ(EFI_SUCCESS, Db.UpdatePackageList(Handle, AsList(List(kListA, {Forms(), End()}))));
  Note();
  // Three from the start, and one each for the replaced, the appended and the updated package. The
  // replacement has the same bytes as the package before it and still counts as new.
  EXPECT_EQ(6u, Seen.size());
}

}  // namespace
