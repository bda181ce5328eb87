// setupfv: builds the firmware volume that carries the Setup driver, its
// companion and the diagnostics application, or lists one back.
//
//   setupfv --output FILE [--block-size N] FILE-SPEC...
//     FILE-SPEC: --driver GUID NAME IMAGE [--depex GUID[,GUID...]]
//              | --application GUID NAME IMAGE
//   setupfv --list FILE
//
// A driver's file holds its dependency expression (all the protocols
// named, or TRUE), its PE32 image and its user-interface name; an
// application's file its image and name.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "emulator/support/Guids.h"
#include "firmware/volume/Volume.h"

namespace {

// Turns command-line arguments into a list of fv::File values and writes the volume built from
// them, or reads a volume and prints what it holds. Build walks the arguments with one index,
// which ParseFileSpec moves past each file it parses, and hands the collected files to
// fv::BuildVolume; List goes the other way through fv::ReadVolume. ReadAll and ParseFileSpec leave
// their message in Error for the caller to print. The exit code is 2 for a rejected command line,
// an unreadable image included, and 1 when building, writing or listing fails.
const char Usage[] =
    "usage: setupfv --output FILE [--block-size N] FILE-SPEC...\n"
    "         FILE-SPEC: --driver GUID NAME IMAGE [--depex GUID[,GUID...]]\n"
    "                  | --application GUID NAME IMAGE\n"
    "       setupfv --list FILE\n";

bool ReadAll(const std::string &Path, std::vector<std::uint8_t> *Bytes, std::string *Error) {
  std::ifstream In(Path, std::ios::binary);
  if (!In) {
    *Error = Path + ": cannot be read";
    return false;
  }
  // Replaces whatever Bytes held; an empty file succeeds with an empty vector.
  Bytes->assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  return true;
}

// Empty text yields no items and fails at the final check. After a bad item, Guids still holds
// those parsed before it.
bool ParseGuidList(const std::string &Text, std::vector<EFI_GUID> *Guids) {
  std::istringstream Items(Text);
  std::string Item;
  while (std::getline(Items, Item, ',')) {
    EFI_GUID Guid;
    if (!emu::ParseGuid(Item, &Guid)) {
      return false;
    }
    Guids->push_back(Guid);
  }
  return !Guids->empty();
}

// One FILE-SPEC from Args at *At; false with Error on a wrong spec.
bool ParseFileSpec(const std::vector<std::string> &Args, std::size_t *At, fv::File *Out, std::string *Error) {
  const std::string &Kind = Args[*At];
  // Four arguments must remain, the kind included: with *At at 2, Args needs at least 6 entries.
  if (*At + 3 >= Args.size()) {
    *Error = Kind + " takes GUID NAME IMAGE";
    return false;
  }
  Out->Type = Kind == "--driver" ? EFI_FV_FILETYPE_DRIVER : EFI_FV_FILETYPE_APPLICATION;
  if (!emu::ParseGuid(Args[*At + 1], &Out->Name)) {
    *Error = Kind + ": \"" + Args[*At + 1] + "\" is not a GUID";
    return false;
  }
  const std::string Name = Args[*At + 2];
  std::vector<std::uint8_t> Image;
  if (!ReadAll(Args[*At + 3], &Image, Error)) {
    return false;
  }
  *At += 4;
  if (Out->Type == EFI_FV_FILETYPE_DRIVER) {
    std::vector<EFI_GUID> Depex;
    // Only a driver looks for --depex. After an application, or with no value behind it, the
    // option stays unconsumed and Build rejects it as an unknown argument.
    if (*At + 1 < Args.size() && Args[*At] == "--depex") {
      if (!ParseGuidList(Args[*At + 1], &Depex)) {
        *Error = "--depex: \"" + Args[*At + 1] + "\" is not a list of GUIDs";
        return false;
      }
      *At += 2;
    }
    Out->Sections.push_back(fv::DxeDepexSection(Depex));
  }
  Out->Sections.push_back(fv::Pe32Section(Image));
  Out->Sections.push_back(fv::UserInterfaceSection(std::u16string(Name.begin(), Name.end())));
  return true;
}

int Build(const std::vector<std::string> &Args) {
  std::string Output;
  std::uint32_t BlockSize = 0x1000;
  std::vector<fv::File> Files;
  std::string Error;
  for (std::size_t At = 0; At < Args.size();) {
    // An option in last place, with no value after it, matches no branch and is reported as
    // unknown.
    if (Args[At] == "--output" && At + 1 < Args.size()) {
      Output = Args[At + 1];
      At += 2;
    } else if (Args[At] == "--block-size" && At + 1 < Args.size()) {
      // Base 0 lets the prefix decide: 4096, 0x1000 and 010000 all give the same size.
      BlockSize = (std::uint32_t)std::stoul(Args[At + 1], nullptr, 0);
      At += 2;
    } else if (Args[At] == "--driver" || Args[At] == "--application") {
      fv::File File;
      if (!ParseFileSpec(Args, &At, &File, &Error)) {
        std::cerr << "setupfv: " << Error << "\n";
        return 2;
      }
      Files.push_back(std::move(File));
    } else {
      std::cerr << "setupfv: unknown argument \"" << Args[At] << "\"\n" << Usage;
      return 2;
    }
  }
  // Zero must be refused because BuildVolume divides by the block size. 0x200 passes; 0x1004
  // leaves a remainder of 4 and doesn't.
  if (Output.empty() || Files.empty() || BlockSize == 0 || BlockSize % 8 != 0) {
    std::cerr << Usage;
    return 2;
  }
  const std::vector<std::uint8_t> Volume = fv::BuildVolume(Files, BlockSize, &Error);
  if (Volume.empty()) {
    std::cerr << "setupfv: " << Error << "\n";
    return 1;
  }
  // Opening truncates, so it waits until the volume is complete: a failed build leaves an existing
  // output file as it was.
  std::ofstream Out(Output, std::ios::binary | std::ios::trunc);
  Out.write((const char *)Volume.data(), (std::streamsize)Volume.size());
  // Stream errors stick, so this one test after the flush also catches a failed open or write.
  if (!Out.flush()) {
    std::cerr << "setupfv: " << Output << ": cannot be written\n";
    return 1;
  }
  return 0;
}

// FILE GUID TYPE SIZE, then a line per section, the UI name shown.
int List(const std::string &Path) {
  std::vector<std::uint8_t> Bytes;
  std::vector<fv::File> Files;
  std::string Error;
  if (!ReadAll(Path, &Bytes, &Error) || !fv::ReadVolume(Bytes, &Files, &Error)) {
    std::cerr << "setupfv: " << Path << ": " << Error << "\n";
    return 1;
  }
  for (const fv::File &File : Files) {
    std::printf("FILE %s type 0x%02X\n", emu::FormatGuid(File.Name).c_str(), File.Type);
    for (const fv::Section &Part : File.Sections) {
      std::printf("  SECTION 0x%02X %zu", Part.Type, Part.Data.size());
      if (Part.Type == EFI_SECTION_USER_INTERFACE) {
        std::string Name;
        // Takes the low byte of each two-byte character and stops at the terminator: 53 00 65 00
        // 00 00 prints as "Se". Index + 1 keeps an odd last byte out.
        for (std::size_t Index = 0; Index + 1 < Part.Data.size() && Part.Data[Index] != 0; Index += 2) {
          Name.push_back((char)Part.Data[Index]);
        }
        std::printf(" \"%s\"", Name.c_str());
      }
      std::printf("\n");
    }
  }
  return 0;
}

}  // namespace

int main(int Argc, char **Argv) {
  std::vector<std::string> Args(Argv + 1, Argv + Argc);
  if (Args.size() == 2 && Args[0] == "--list") {
    return List(Args[1]);
  }
  if (Args.empty() || Args[0] == "--help") {
    std::cout << Usage;
    return Args.empty() ? 2 : 0;
  }
  return Build(Args);
}
