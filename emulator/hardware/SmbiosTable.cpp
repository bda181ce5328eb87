// SMBIOS structure tables: the record walk and the binary table files.
#include "emulator/hardware/SmbiosTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include "emulator/support/Hex.h"

#include "emulator/support/InputFile.h"

namespace emu {
namespace {

constexpr uint8_t kEndOfTableType = 127;
constexpr size_t kHeaderSize = 4;
// dmidecode --dump-bin places the table here, after the entry point.
constexpr size_t kDumpTableOffset = 0x20;

std::string Hex(uint64_t Value) { return HexNumber(Value); }

bool Fail(std::string &Error, size_t Offset, const std::string &Reason) {
  Error = "offset " + Hex(Offset) + ": " + Reason;
  return false;
}

uint64_t ReadLe(const std::vector<uint8_t> &Bytes, size_t Offset, size_t Size) {
  uint64_t Value = 0;
  for (size_t Index = Size; Index > 0; Index--) {
    Value = (Value << 8) | Bytes[Offset + Index - 1];
  }
  return Value;
}

// The end of the string set that starts at Start: one past its final NUL,
// or 0 when the table ends first.
size_t StringSetEnd(const std::vector<uint8_t> &Table, size_t Start) {
  if (Start + 1 < Table.size() && Table[Start] == 0) {
    return Table[Start + 1] == 0 ? Start + 2 : 0;  // no strings: two NULs
  }
  for (size_t At = Start; At + 1 < Table.size(); At++) {
    if (Table[At] == 0 && Table[At + 1] == 0) {
      return At + 2;
    }
  }
  return 0;
}

std::string Describe(const SmbiosRecordSpan &Record) {
  return "type " + std::to_string(Record.Type) + " record (handle " + Hex(Record.Handle) + ")";
}

// A control character in a string is no text a firmware would show; it is
// also what a string set that lost its final NUL reads when it runs on into
// the next record's header. The offset of the first one, or 0 for none.
size_t ControlCharacterAt(const std::vector<uint8_t> &Table, size_t Start, size_t End, size_t &StringNumber) {
  StringNumber = 1;
  for (size_t At = Start; At < End; At++) {
    uint8_t Byte = Table[At];
    if (Byte == 0) {
      StringNumber++;
    } else if (Byte < 0x20 || Byte == 0x7F) {
      return At;
    }
  }
  return 0;
}

// Faults are told at Base + their offset in Table: the table's place in its
// file.
bool ReadRecord(const std::vector<uint8_t> &Table, size_t Base, size_t Offset, SmbiosRecordSpan &Record,
                std::string &Error) {
  if (Table.size() - Offset < kHeaderSize) {
    return Fail(Error, Base + Offset,
                "a record header needs 4 bytes, " + std::to_string(Table.size() - Offset) + " are left in the table");
  }
  Record = {Offset, 0, Table[Offset], Table[Offset + 1], static_cast<uint16_t>(ReadLe(Table, Offset + 2, 2))};
  if (Record.Length < kHeaderSize) {
    return Fail(Error, Base + Offset, Describe(Record) + ": length " + std::to_string(Record.Length) + " is below 4");
  }
  if (Offset + Record.Length > Table.size()) {
    return Fail(Error, Base + Offset,
                Describe(Record) + ": the formatted area of length " + std::to_string(Record.Length) +
                    " runs past the end of the table");
  }
  size_t End = StringSetEnd(Table, Offset + Record.Length);
  if (End == 0) {
    return Fail(Error, Base + Offset + Record.Length,
                Describe(Record) + ": the string set has no terminator (two NULs) before the end of the table");
  }
  size_t StringNumber = 0;
  size_t Control = ControlCharacterAt(Table, Offset + Record.Length, End, StringNumber);
  if (Control != 0) {
    return Fail(Error, Base + Control,
                Describe(Record) + ": string " + std::to_string(StringNumber) + " holds the control character " +
                    Hex(Table[Control]));
  }
  Record.Size = End - Offset;
  return true;
}

// ---------------------------------------------------------------------------
// Entry points

struct EntryPointKind {
  const char *Anchor;
  size_t Length;         // of the entry point, when it has no length byte
  size_t LengthField;    // offset of the entry point's own length byte, or 0
  size_t AddressOffset;  // of the table address
  size_t AddressSize;
  size_t SizeOffset;  // of the table length
  size_t SizeSize;
  bool SizeIsMaximum;        // the table may end before it, at its end-of-table record
  size_t CountOffset;        // of the number of structures (a word), or 0
  size_t IntermediateOffset;  // of the "_DMI_" part with its own checksum, or 0
};

// The 64-bit, the 32-bit (with its "_DMI_" part at 0x10) and the legacy
// entry point. The checksum covers the entry point's length; the 2.x ones
// count the structures of the table, the end-of-table record included.
constexpr EntryPointKind kEntryPoints[] = {
    {"_SM3_", 0x18, 6, 0x10, 8, 0x0C, 4, true, 0, 0},
    {"_SM_", 0x1F, 5, 0x18, 4, 0x16, 2, false, 0x1C, 0x10},
    {"_DMI_", 0x0F, 0, 0x08, 4, 0x06, 2, false, 0x0C, 0},
};
// The intermediate entry point of "_SM_": its anchor and the bytes its
// checksum covers.
constexpr char kIntermediateAnchor[] = "_DMI_";
constexpr size_t kIntermediateLength = 0x0F;

const EntryPointKind *FindEntryPoint(const std::vector<uint8_t> &File) {
  for (const EntryPointKind &Kind : kEntryPoints) {
    size_t AnchorSize = std::strlen(Kind.Anchor);
    if (File.size() >= AnchorSize && std::memcmp(File.data(), Kind.Anchor, AnchorSize) == 0) {
      return &Kind;
    }
  }
  return nullptr;
}

uint8_t ByteSum(const std::vector<uint8_t> &Bytes, size_t Length, size_t Start = 0) {
  uint8_t Sum = 0;
  for (size_t Index = Start; Index < Start + Length; Index++) {
    Sum = static_cast<uint8_t>(Sum + Bytes[Index]);
  }
  return Sum;
}

// The checksums of the entry point (and of its intermediate part), once
// the file is known to hold Length bytes of it.
bool ChecksumsHold(const std::vector<uint8_t> &File, const EntryPointKind &Kind, size_t Length,
                   const std::string &Name, std::string &Error) {
  if (ByteSum(File, Length) != 0) {
    return Fail(Error, 0, Name + "'s checksum does not hold");
  }
  size_t At = Kind.IntermediateOffset;
  if (At == 0) {
    return true;
  }
  if (Length < At + kIntermediateLength ||
      std::memcmp(&File[At], kIntermediateAnchor, std::strlen(kIntermediateAnchor)) != 0) {
    return Fail(Error, At, Name + " has no intermediate \"_DMI_\" part");
  }
  if (ByteSum(File, kIntermediateLength, At) != 0) {
    return Fail(Error, At, Name + "'s intermediate checksum does not hold");
  }
  return true;
}

// The table that the entry point at the file's start places.
bool TableOfEntryPoint(const std::vector<uint8_t> &File, const EntryPointKind &Kind, std::vector<uint8_t> &Table,
                       std::string &Error) {
  std::string Name = std::string("the ") + Kind.Anchor + " entry point";
  size_t Fields = std::max({Kind.AddressOffset + Kind.AddressSize, Kind.SizeOffset + Kind.SizeSize,
                            Kind.CountOffset + 2});
  size_t Length = Kind.LengthField != 0 && File.size() > Kind.LengthField ? File[Kind.LengthField] : Kind.Length;
  if (File.size() < std::max(Length, Fields) || Length < Fields) {
    return Fail(Error, 0, Name + " is cut short: it needs " + std::to_string(Kind.Length) + " bytes");
  }
  if (!ChecksumsHold(File, Kind, Length, Name, Error)) {
    return false;
  }
  uint64_t Address = ReadLe(File, Kind.AddressOffset, Kind.AddressSize);
  uint64_t Size = ReadLe(File, Kind.SizeOffset, Kind.SizeSize);
  if (Address < Length || Address > File.size()) {
    return Fail(Error, Kind.AddressOffset,
                Name + " places the table at " + Hex(Address) + ", outside the file of " + std::to_string(File.size()) +
                    " bytes");
  }
  uint64_t Available = File.size() - Address;
  if (Size > Available && !Kind.SizeIsMaximum) {
    return Fail(Error, Kind.SizeOffset,
                Name + "'s table of " + std::to_string(Size) + " bytes runs past the end of the file");
  }
  Size = std::min(Size, Available);
  Table.assign(File.begin() + static_cast<std::ptrdiff_t>(Address),
               File.begin() + static_cast<std::ptrdiff_t>(Address + Size));
  return true;
}

void PutLe(std::vector<uint8_t> &Bytes, size_t Offset, uint64_t Value, size_t Size) {
  for (size_t Index = 0; Index < Size; Index++) {
    Bytes[Offset + Index] = static_cast<uint8_t>(Value >> (8 * Index));
  }
}

// A 2.x entry point's count of structures must be the number the walk
// found: a string set that lost a NUL swallows the record after it, and
// only the count tells.
bool CountMatches(const std::vector<uint8_t> &File, const EntryPointKind &Kind, size_t Walked, std::string &Error) {
  if (Kind.CountOffset == 0) {
    return true;
  }
  uint64_t Count = ReadLe(File, Kind.CountOffset, 2);
  if (Count == Walked) {
    return true;
  }
  return Fail(Error, Kind.CountOffset,
              std::string("the ") + Kind.Anchor + " entry point counts " + std::to_string(Count) +
                  " structures, the table holds " + std::to_string(Walked));
}

bool SplitTable(const std::vector<uint8_t> &Table, size_t Base, std::vector<SmbiosRecordSpan> &Records,
                std::string &Error) {
  Records.clear();
  std::set<uint16_t> Handles;
  for (size_t Offset = 0; Offset < Table.size();) {
    SmbiosRecordSpan Record;
    if (!ReadRecord(Table, Base, Offset, Record, Error)) {
      return false;
    }
    if (!Handles.insert(Record.Handle).second) {
      return Fail(Error, Base + Offset, Describe(Record) + ": an earlier record has the same handle");
    }
    Records.push_back(Record);
    if (Record.Type == kEndOfTableType) {
      break;
    }
    Offset += Record.Size;
  }
  return true;
}

}  // namespace

bool SplitSmbiosTable(const std::vector<uint8_t> &Table, std::vector<SmbiosRecordSpan> &Records, std::string &Error) {
  return SplitTable(Table, 0, Records, Error);
}

bool CheckSmbiosTable(const std::vector<uint8_t> &Table, std::string &Error) {
  std::vector<SmbiosRecordSpan> Records;
  return SplitSmbiosTable(Table, Records, Error);
}

bool LoadSmbiosFile(const std::filesystem::path &Path, std::vector<uint8_t> &Table, std::string &Error) {
  std::vector<uint8_t> File;
  if (!ReadInputFile(Path, kSmbiosFileLimit, File, Error)) {
    return false;
  }
  std::string Fault;
  std::vector<uint8_t> Found = File;
  const EntryPointKind *Kind = FindEntryPoint(File);
  bool Good = Kind == nullptr || TableOfEntryPoint(File, *Kind, Found, Fault);
  size_t Base = Kind != nullptr && Good ? ReadLe(File, Kind->AddressOffset, Kind->AddressSize) : 0;
  std::vector<SmbiosRecordSpan> Records;
  Good = Good && SplitTable(Found, Base, Records, Fault);
  if (Good && Records.empty()) {
    Fault = "holds no SMBIOS record";
    Good = false;
  }
  Good = Good && (Kind == nullptr || CountMatches(File, *Kind, Records.size(), Fault));
  if (!Good) {
    Error = Path.string() + ": " + Fault;
    return false;
  }
  const SmbiosRecordSpan &Last = Records.back();
  Table.insert(Table.end(), Found.begin(), Found.begin() + static_cast<std::ptrdiff_t>(Last.Offset + Last.Size));
  return true;
}

bool WriteSmbiosDumpFile(const std::filesystem::path &Path, const std::vector<uint8_t> &Table, std::string &Error) {
  std::vector<uint8_t> File(kDumpTableOffset, 0);
  std::memcpy(File.data(), "_SM3_", 5);
  File[6] = 0x18;  // entry point length
  File[7] = 3;     // SMBIOS 3.0
  File[10] = 1;    // entry point revision
  PutLe(File, 0x0C, Table.size(), 4);
  PutLe(File, 0x10, kDumpTableOffset, 8);
  File[5] = static_cast<uint8_t>(0x100 - ByteSum(File, 0x18));
  File.insert(File.end(), Table.begin(), Table.end());
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  if (!Out.write(reinterpret_cast<const char *>(File.data()), static_cast<std::streamsize>(File.size()))) {
    Error = Path.string() + ": cannot be written";
    return false;
  }
  return true;
}

}  // namespace emu
