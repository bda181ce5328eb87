// The NVRAM file: where the emulated platform keeps its non-volatile
// variables between runs.
//
// API in brief (namespace emu::nvram):
//
//   std::vector<Variable> Vars; std::string Error;
//   if (!nvram::Load("nvram.bin", &Vars, &Error)) Die(Error);
//   if (!nvram::Save("nvram.bin", Vars, &Error)) ...
//   nvram::Encode(Vars) / nvram::Decode(Bytes, &Vars, &Fault)   // in memory
//
// Format, version 1. All numbers little-endian; offsets in bytes.
//
//   File header, 16 bytes:
//     0   8  magic "EMUNVRAM"
//     8   2  version, 1
//     10  2  reserved, 0
//     12  4  number of records
//   Records, back to back, one per variable:
//     0   4  attributes (NON_VOLATILE always set)
//     4  16  vendor GUID, in EFI_GUID memory layout
//     20  4  name length in bytes, the UCS-2 terminator included
//     24  4  data length in bytes
//     28  .  name, UCS-2, ending with its only NUL unit
//     .   .  data
//   Trailer, 4 bytes: CRC32 (the IEEE polynomial of the UEFI tables) of
//   every byte before it.
//
// Load refuses a file that breaks any of this: bad magic, another version,
// a header, record or trailer cut short, a name length that is odd, below
// 4 or past the end, a name without its terminator or with a NUL inside, a
// data length past the end, attributes without NON_VOLATILE and
// BOOTSERVICE_ACCESS or with unknown bits, two records of one variable,
// bytes after the last record, or a CRC that does not match. The message
// names the file and the fault, e.g. "nvram.bin: record 3 at offset 0x54:
// data length 4000000 runs past the end of the file". Load never writes.
//
// Save writes the whole store to "<path>.tmp", flushes it, and renames it
// over the file, so a reader sees either the old file or the new one. It
// creates the file's directories as needed.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "emulator/runtime/VariableStore.h"

namespace emu {

// CRC32 with the IEEE 802.3 polynomial (reflected, 0xEDB88320), as UEFI
// computes it for its table headers.
UINT32 Crc32(const void *Data, std::size_t Size);

namespace nvram {

inline constexpr char kMagic[8] = {'E', 'M', 'U', 'N', 'V', 'R', 'A', 'M'};
inline constexpr UINT16 kVersion = 1;
inline constexpr std::size_t kHeaderSize = 16;
inline constexpr std::size_t kRecordHeaderSize = 28;
inline constexpr std::size_t kTrailerSize = 4;

std::vector<UINT8> Encode(const std::vector<Variable> &Variables);

// Decodes a whole file image. On a fault returns false and sets *Fault to
// its description without the file name.
bool Decode(std::span<const UINT8> Bytes, std::vector<Variable> *Variables, std::string *Fault);

// Reads the file at Path. A missing file gives an empty list. On a fault
// returns false with "<Path>: <fault>" in *Error and *Variables untouched.
bool Load(const std::string &Path, std::vector<Variable> *Variables, std::string *Error);

bool Save(const std::string &Path, const std::vector<Variable> &Variables, std::string *Error);

// Whether Save could write the file at Path, asked before anything depends
// on it: the path is no directory or other non-regular file, and the
// directory Save writes "<path>.tmp" in takes a new file (tried for real,
// and removed), or, when it does not exist yet, its nearest existing
// ancestor is a directory that may be written. False with "<Path>: cannot
// be written: <reason>" in *Error. Writes nothing that stays.
bool CheckWritable(const std::string &Path, std::string *Error);

}  // namespace nvram
}  // namespace emu
