// Reading and writing the NVRAM file (format in NvramFile.h).
#include "emulator/runtime/NvramFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include "emulator/support/Hex.h"

#include "emulator/support/InputFile.h"

namespace emu {

// Works a byte at a time through a table that is built on the first call. Empty input gives 0, as
// the initial and the final inversion cancel out.
UINT32 Crc32(const void *Data, std::size_t Size) {
  static const std::array<UINT32, 256> Table = [] {
    std::array<UINT32, 256> Result{};
    for (UINT32 Index = 0; Index < 256; Index++) {
      UINT32 Value = Index;
      for (int Bit = 0; Bit < 8; Bit++) {
        // One step of the reflected division: the lowest bit decides whether the polynomial is
        // applied. Index 0x80 reaches 1 after seven shifts, and the eighth step leaves 0xEDB88320
        // as its entry.
        Value = (Value & 1) != 0 ? (Value >> 1) ^ 0xEDB88320u : Value >> 1;
      }
      Result[Index] = Value;
    }
    return Result;
  }();
  const UINT8 *Bytes = static_cast<const UINT8 *>(Data);
  UINT32 Crc = 0xFFFFFFFFu;
  for (std::size_t Index = 0; Index < Size; Index++) {
    Crc = Table[(Crc ^ Bytes[Index]) & 0xFF] ^ (Crc >> 8);
  }
  return Crc ^ 0xFFFFFFFFu;
}

namespace nvram {
namespace {

// With the UEFI values 1, 2 and 4 for these bits, attributes 3 and 7 pass both masks; 1 lacks boot
// service access, and 0x27 has a bit outside the allowed ones.
constexpr UINT32 kAllowedAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr UINT32 kRequiredAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;

// Lowest byte first, whatever the host's byte order: 0x1234 in 2 bytes becomes 34 12.
void PutLe(std::vector<UINT8> &Out, UINT64 Value, int Bytes) {
  for (int Index = 0; Index < Bytes; Index++) {
    Out.push_back(static_cast<UINT8>(Value >> (8 * Index)));
  }
}

// Does no range check; callers make sure that Offset + Count lies within Bytes. Each byte is
// widened before the shift, since a shift in int could reach the sign bit.
UINT64 GetLe(std::span<const UINT8> Bytes, std::size_t Offset, int Count) {
  UINT64 Value = 0;
  for (int Index = 0; Index < Count; Index++) {
    Value |= static_cast<UINT64>(Bytes[Offset + Index]) << (8 * Index);
  }
  return Value;
}

std::string Hex(UINT64 Value) { return HexNumber(Value); }

void PutRecord(std::vector<UINT8> &Out, const Variable &V) {
  const UINT8 *Guid = reinterpret_cast<const UINT8 *>(&V.Guid);
  // Counts the terminator that is written after the name: four units give (4 + 1) * 2 = 10 bytes.
  // ReadName expects the same count.
  UINT64 NameBytes = (V.Name.size() + 1) * sizeof(CHAR16);
  PutLe(Out, V.Attributes, 4);
  Out.insert(Out.end(), Guid, Guid + sizeof(EFI_GUID));
  PutLe(Out, NameBytes, 4);
  PutLe(Out, V.Data.size(), 4);
  for (CHAR16 Unit : V.Name) {
    PutLe(Out, Unit, 2);
  }
  PutLe(Out, 0, 2);
  Out.insert(Out.end(), V.Data.begin(), V.Data.end());
}

// Reads the records of a file image whose header has been checked. Body
// ends where the checksum starts.
class RecordReader {
 public:
  // Needs an image that CheckHeader has accepted: then BodyEnd is at least kHeaderSize, and End_ -
  // Offset_ cannot wrap below zero at the start.
  RecordReader(std::span<const UINT8> Bytes, std::size_t BodyEnd) : Bytes_(Bytes), End_(BodyEnd) {}

  bool Read(UINT32 Count, std::vector<Variable> *Out, std::string *Fault);

 private:
  bool ReadOne(Variable *V, std::string *Fault);
  bool ReadName(std::size_t At, UINT64 Length, std::u16string *Name, std::string *Fault);
  std::string Where() const {
    return "record " + std::to_string(Number_) + " at offset " + Hex(Start_) + ": ";
  }

  std::span<const UINT8> Bytes_;
  std::size_t End_;
  std::size_t Offset_ = kHeaderSize;
  std::size_t Start_ = 0;
  UINT32 Number_ = 0;
};

// Count comes from the file and is not trusted for a reservation; a count that is too high fails
// at the first record that no longer fits. Number_ and Start_ are set before ReadOne because
// Where() puts them in the messages.
bool RecordReader::Read(UINT32 Count, std::vector<Variable> *Out, std::string *Fault) {
  for (UINT32 Index = 0; Index < Count; Index++) {
    Number_ = Index + 1;
    Start_ = Offset_;
    Variable V;
    if (!ReadOne(&V, Fault)) {
      return false;
    }
    // Name and GUID together identify a variable, so the same name under another GUID is accepted.
    // Records are numbered from 1 in messages, hence the + 1 on the index.
    auto Same = std::find_if(Out->begin(), Out->end(), [&](const Variable &Other) {
      return Other.Name == V.Name && GuidEquals(Other.Guid, V.Guid);
    });
    if (Same != Out->end()) {
      *Fault = Where() + "duplicate of record " + std::to_string(Same - Out->begin() + 1) +
               " (same name and GUID)";
      return false;
    }
    Out->push_back(std::move(V));
  }
  if (Offset_ != End_) {
    *Fault = std::to_string(End_ - Offset_) + " bytes at offset " + Hex(Offset_) + " after the last of " +
             std::to_string(Count) + " records";
    return false;
  }
  return true;
}

// Moves Offset_ only when the whole record has been read. For a record at 16 with a name of 10
// bytes and 3 of data, the name starts at 44, the data at 54 and the next record at 57.
bool RecordReader::ReadOne(Variable *V, std::string *Fault) {
  if (End_ - Offset_ < kRecordHeaderSize) {
    *Fault = Where() + "record header runs past the end of the file";
    return false;
  }
  V->Attributes = static_cast<UINT32>(GetLe(Bytes_, Offset_, 4));
  std::memcpy(&V->Guid, Bytes_.data() + Offset_ + 4, sizeof(EFI_GUID));
  UINT64 NameLength = GetLe(Bytes_, Offset_ + 20, 4);
  UINT64 DataLength = GetLe(Bytes_, Offset_ + 24, 4);
  if ((V->Attributes & ~kAllowedAttributes) != 0 ||
      (V->Attributes & kRequiredAttributes) != kRequiredAttributes) {
    *Fault = Where() + "attributes " + Hex(V->Attributes) + " are not those of a non-volatile variable";
    return false;
  }
  std::size_t NameAt = Offset_ + kRecordHeaderSize;
  if (!ReadName(NameAt, NameLength, &V->Name, Fault)) {
    return false;
  }
  std::size_t DataAt = NameAt + NameLength;
  // Compared with the bytes left rather than by adding to DataAt, so a huge length cannot overflow
  // the sum. ReadName has already made sure that DataAt is not past End_. A length of 0 is
  // accepted.
  if (DataLength > End_ - DataAt) {
    *Fault = Where() + "data length " + std::to_string(DataLength) + " runs past the end of the file";
    return false;
  }
  V->Data.assign(Bytes_.begin() + DataAt, Bytes_.begin() + DataAt + DataLength);
  Offset_ = DataAt + DataLength;
  return true;
}

bool RecordReader::ReadName(std::size_t At, UINT64 Length, std::u16string *Name, std::string *Fault) {
  // Four bytes are one character and the terminator, so an empty name is refused. This also
  // guarantees that Name->back() below has a unit to look at.
  if (Length < 4 || Length % 2 != 0) {
    *Fault = Where() + "name length " + std::to_string(Length) + " is not an even number of at least 4";
    return false;
  }
  if (Length > End_ - At) {
    *Fault = Where() + "name length " + std::to_string(Length) + " runs past the end of the file";
    return false;
  }
  for (UINT64 Unit = 0; Unit < Length / 2; Unit++) {
    Name->push_back(static_cast<CHAR16>(GetLe(Bytes_, At + 2 * Unit, 2)));
  }
  if (Name->back() != u'\0') {
    *Fault = Where() + "name has no terminator";
    return false;
  }
  // The terminator belongs to the file format only; the string in memory goes without it, and any
  // NUL still found is inside the name.
  Name->pop_back();
  if (Name->find(u'\0') != std::u16string::npos) {
    *Fault = Where() + "name holds a NUL before its end";
    return false;
  }
  return true;
}

bool CheckHeader(std::span<const UINT8> Bytes, std::string *Fault) {
  // Tested before the full length, so that a short file of another kind is reported as such. A
  // file of under 8 bytes cannot hold the magic and gets the length message below. The smallest
  // valid image, with no records, has 16 + 4 = 20 bytes.
  if (Bytes.size() >= sizeof(kMagic) && !std::equal(kMagic, kMagic + sizeof(kMagic), Bytes.begin())) {
    *Fault = "bad magic: not an NVRAM file (expected \"EMUNVRAM\")";
    return false;
  }
  if (Bytes.size() < kHeaderSize + kTrailerSize) {
    *Fault = "file of " + std::to_string(Bytes.size()) + " bytes is shorter than header and checksum (" +
             std::to_string(kHeaderSize + kTrailerSize) + " bytes)";
    return false;
  }
  UINT64 Version = GetLe(Bytes, 8, 2);
  if (Version != kVersion) {
    *Fault = "version " + std::to_string(Version) + " is not supported (this build reads version " +
             std::to_string(kVersion) + ")";
    return false;
  }
  if (GetLe(Bytes, 10, 2) != 0) {
    *Fault = "reserved header field is " + Hex(GetLe(Bytes, 10, 2)) + ", not 0";
    return false;
  }
  return true;
}

bool CheckChecksum(std::span<const UINT8> Bytes, std::string *Fault) {
  // Cannot wrap, because CheckHeader has already required room for header and trailer.
  std::size_t BodyEnd = Bytes.size() - kTrailerSize;
  UINT32 Stored = static_cast<UINT32>(GetLe(Bytes, BodyEnd, 4));
  UINT32 Computed = Crc32(Bytes.data(), BodyEnd);
  if (Stored != Computed) {
    *Fault = "checksum " + Hex(Stored) + " at offset " + Hex(BodyEnd) + " does not match the contents (" +
             Hex(Computed) + ")";
    return false;
  }
  return true;
}

}  // namespace

std::vector<UINT8> Encode(const std::vector<Variable> &Variables) {
  std::vector<UINT8> Out(kMagic, kMagic + sizeof(kMagic));
  PutLe(Out, kVersion, 2);
  PutLe(Out, 0, 2);
  PutLe(Out, Variables.size(), 4);
  for (const Variable &V : Variables) {
    PutRecord(Out, V);
  }
  // The checksum is computed before PutLe appends anything, so it covers every byte up to here and
  // not itself.
  PutLe(Out, Crc32(Out.data(), Out.size()), 4);
  return Out;
}

bool Decode(std::span<const UINT8> Bytes, std::vector<Variable> *Variables, std::string *Fault) {
  if (!CheckHeader(Bytes, Fault)) {
    return false;
  }
  std::vector<Variable> Decoded;
  RecordReader Reader(Bytes, Bytes.size() - kTrailerSize);
  // The records are read before the checksum is compared, so a file cut short is reported with the
  // record where it breaks off and not just as a mismatch. Decoded reaches the caller only after
  // both have passed.
  if (!Reader.Read(static_cast<UINT32>(GetLe(Bytes, 12, 4)), &Decoded, Fault) ||
      !CheckChecksum(Bytes, Fault)) {
    return false;
  }
  *Variables = std::move(Decoded);
  return true;
}

bool Load(const std::string &Path, std::vector<Variable> *Variables, std::string *Error) {
  std::error_code Code;
  // Only a clear "does not exist" gives the empty store. If the question itself fails, Code is set
  // and ReadInputFile goes on to try the path.
  if (!std::filesystem::exists(Path, Code) && !Code) {
    Variables->clear();
    return true;
  }
  std::vector<UINT8> Bytes;
  if (!ReadInputFile(Path, kNvramFileLimit, Bytes, *Error)) {
    return false;
  }
  std::string Fault;
  if (!Decode(Bytes, Variables, &Fault)) {
    *Error = Path + ": " + Fault;
    return false;
  }
  return true;
}

namespace {

// The data is flushed to the C library's target and then synced to disk before Save renames the
// file; otherwise a crash could leave the new name on incomplete contents.
bool WriteAll(const std::string &Path, const std::vector<UINT8> &Bytes, std::string *Error) {
  std::FILE *File = std::fopen(Path.c_str(), "wb");
  if (File == nullptr) {
    *Error = Path + ": cannot be created: " + std::strerror(errno);
    return false;
  }
  bool Good = std::fwrite(Bytes.data(), 1, Bytes.size(), File) == Bytes.size() && std::fflush(File) == 0 &&
              ::fsync(::fileno(File)) == 0;
  // Taken before fclose, which may change errno.
  int Saved = errno;
  // fclose stands first in the condition so that it runs, and its result counts, even when the
  // write has already failed.
  Good = std::fclose(File) == 0 && Good;
  if (!Good) {
    *Error = Path + ": write failed: " + std::strerror(Saved != 0 ? Saved : errno);
  }
  return Good;
}

}  // namespace

bool Save(const std::string &Path, const std::vector<Variable> &Variables, std::string *Error) {
  std::filesystem::path Parent = std::filesystem::path(Path).parent_path();
  std::error_code Code;
  // create_directories also returns false when the directory is already there; only a set Code
  // means failure.
  if (!Parent.empty() && !std::filesystem::create_directories(Parent, Code) && Code) {
    *Error = Parent.string() + ": cannot create directory: " + Code.message();
    return false;
  }
  std::string Temporary = Path + ".tmp";
  if (!WriteAll(Temporary, Encode(Variables), Error)) {
    std::remove(Temporary.c_str());
    return false;
  }
  // The temporary file lies in the same directory, so the rename stays on one file system and
  // POSIX replaces the old file in one step.
  if (std::rename(Temporary.c_str(), Path.c_str()) != 0) {
    *Error = Path + ": cannot replace with " + Temporary + ": " + std::strerror(errno);
    std::remove(Temporary.c_str());
    return false;
  }
  return true;
}

namespace {

// Tries to create the temporary file Save would write; a leftover one from
// an interrupted save must at least be writable.
std::string ProbeTemporary(const std::string &Temporary) {
  // O_EXCL tells a file made here from one that was there before, and only the former is removed
  // again. O_NONBLOCK keeps the open from waiting on a FIFO. The second open has no O_TRUNC, so it
  // leaves the contents of a leftover alone.
  int Fd = ::open(Temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NONBLOCK, 0600);
  bool Created = Fd >= 0;
  if (Fd < 0 && errno == EEXIST) {
    Fd = ::open(Temporary.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  }
  if (Fd < 0) {
    return std::strerror(errno);
  }
  ::close(Fd);
  if (Created) {
    ::unlink(Temporary.c_str());
  }
  return "";
}

// For a directory that Save would still have to create: the nearest
// ancestor that exists must be a directory open to writing.
std::string ProbeAncestor(std::filesystem::path Directory) {
  std::error_code Code;
  // Climbs until something exists. A relative "a/b" with neither part present goes to "a", then to
  // the empty path, which stands for the current directory.
  while (!Directory.empty() && !std::filesystem::exists(Directory, Code)) {
    Directory = Directory.parent_path();
  }
  if (Directory.empty()) {
    Directory = ".";
  }
  if (!std::filesystem::is_directory(Directory, Code)) {
    return Directory.string() + " is not a directory";
  }
  // Creating an entry in a directory takes both write and search permission.
  return ::access(Directory.c_str(), W_OK | X_OK) == 0 ? "" : Directory.string() + ": " + std::strerror(errno);
}

}  // namespace

bool CheckWritable(const std::string &Path, std::string *Error) {
  std::string Reason = NotRegularFileReason(Path);
  if (Reason.empty()) {
    std::filesystem::path Parent = std::filesystem::path(Path).parent_path();
    std::error_code Code;
    // An empty parent means the current directory. A parent that exists but is no directory also
    // goes to ProbeAncestor, which stops at it at once and gives the reason.
    bool ParentExists = Parent.empty() || std::filesystem::is_directory(Parent, Code);
    Reason = ParentExists ? ProbeTemporary(Path + ".tmp") : ProbeAncestor(Parent);
  }
  if (!Reason.empty()) {
    *Error = Path + ": cannot be written: " + Reason;
    return false;
  }
  return true;
}

}  // namespace nvram
}  // namespace emu
