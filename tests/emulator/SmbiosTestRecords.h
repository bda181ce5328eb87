// SMBIOS records and tables built byte by byte, for the SMBIOS tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace emu_test {

typedef std::vector<uint8_t> TABLE;

// A record: the header, Fields after it, the string set (two NULs when
// there are no strings).
inline TABLE SmbiosRecord(uint8_t Type, uint16_t Handle, const TABLE &Fields = {},
                          std::initializer_list<std::string> Strings = {}) {
  TABLE Bytes = {Type, uint8_t(4 + Fields.size()), uint8_t(Handle), uint8_t(Handle >> 8)};
  Bytes.insert(Bytes.end(), Fields.begin(), Fields.end());
  for (const std::string &Text : Strings) {
    Bytes.insert(Bytes.end(), Text.begin(), Text.end());
    Bytes.push_back(0);
  }
  if (Strings.size() == 0) {
    Bytes.push_back(0);
  }
  Bytes.push_back(0);
  return Bytes;
}

inline TABLE SmbiosTable(std::initializer_list<TABLE> Records) {
  TABLE Bytes;
  for (const TABLE &Record : Records) {
    Bytes.insert(Bytes.end(), Record.begin(), Record.end());
  }
  return Bytes;
}

inline TABLE EndOfTable(uint16_t Handle) {
  return SmbiosRecord(127, Handle);
}

}  // namespace emu_test
