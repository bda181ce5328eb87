/*
 * Turns the state of a booted machine into plain text, one section per function, on whatever
 * stream the caller passes. The helpers at the top format numbers, GUIDs, handles and attributes,
 * so that a value looks alike in the sections that share them. Package lists are read through the
 * HII protocol's own calls, the rest through the machine's accessors. What the boot changed in the
 * variables is worked out by comparing the list kept from before the driver ran with the present
 * one. The sections can be printed in any order, but PrintConsole empties the captured text once
 * it has shown it.
 */
#include "emulator/program/Report.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "emulator/support/Guids.h"
#include "emulator/support/Status.h"
#include "emulator/support/Ucs2.h"
#include "emulator/support/Hex.h"
#include "emulator/support/VariableAttributes.h"

namespace setupsim {
namespace {

// Caps the list of live blocks in PrintPool; the blocks beyond it are only counted.
constexpr std::size_t kShownPoolBlocks = 20;

std::string Hex(UINT64 Value, unsigned Digits = 1) { return emu::HexDigits(Value, Digits); }

std::string Pointer(const void *Address) { return emu::HexAddress(Address); }

std::string GuidText(const EFI_GUID &Guid) {
  const char *Name = emu::KnownGuidName(Guid);
  return emu::FormatGuid(Guid) + (Name != nullptr ? std::string(" (") + Name + ")" : std::string());
}

// Prints "#5" for a handle numbered 5. A number of 0 is taken to mean that the handle has none,
// and its address is printed instead.
std::string HandleText(emu::Machine &Machine, EFI_HANDLE Handle) {
  if (Handle == nullptr) {
    return "none";
  }
  UINT64 Number = Machine.Protocols().HandleNumber(Handle);
  return Number != 0 ? std::string(1, '#').append(std::to_string(Number)) : Pointer(Handle);
}

// The raw value follows the names, so bits without a name can still be read from it.
std::string AttributesText(UINT32 Attributes) {
  const std::string Text = emu::AttributeNames(Attributes);
  return (Text.empty() ? "none" : Text) + " (" + emu::HexNumber(Attributes, 8) + ")";
}

// Sixteen bytes a row, each row led by its offset. Twenty bytes give a full row and a second one
// at 0010 with four bytes; empty data prints no row.
void PrintHexDump(const std::vector<UINT8> &Data, std::ostream &Out) {
  for (std::size_t Offset = 0; Offset < Data.size(); Offset += 16) {
    Out << "      " << Hex(Offset, 4) << ":";
    for (std::size_t Index = Offset; Index < std::min(Offset + 16, Data.size()); Index++) {
      Out << ' ' << Hex(Data[Index], 2);
    }
    Out << '\n';
  }
}

// A variable is identified by name and GUID together, as the same name may exist under two GUIDs.
// The result points into Variables and holds only while that list is unchanged.
const emu::Variable *FindVariable(const std::vector<emu::Variable> &Variables, const emu::Variable &Wanted) {
  for (const emu::Variable &Candidate : Variables) {
    if (Candidate.Name == Wanted.Name && GuidEquals(Candidate.Guid, Wanted.Guid)) {
      return &Candidate;
    }
  }
  return nullptr;
}

void PrintVariable(const emu::Variable &Value, const char *Mark, std::ostream &Out) {
  Out << "  " << Mark << emu::Utf8FromUcs2(Value.Name) << "  " << GuidText(Value.Guid) << '\n'
      << "    " << AttributesText(Value.Attributes) << ", " << Value.Data.size() << " bytes\n";
  PrintHexDump(Value.Data, Out);
}

std::vector<EFI_HII_HANDLE> ListHiiHandles(const EFI_HII_DATABASE_PROTOCOL *Hii) {
  UINTN Size = 0;
  // Asks with a size of 0 to learn the space needed. Any answer but "too small", as from a
  // database with no lists, gives an empty result.
  if (Hii->ListPackageLists(Hii, EFI_HII_PACKAGE_TYPE_ALL, nullptr, &Size, nullptr) != EFI_BUFFER_TOO_SMALL) {
    return {};
  }
  // Size is in bytes: 24 bytes make three handles of eight bytes.
  std::vector<EFI_HII_HANDLE> Handles(Size / sizeof(EFI_HII_HANDLE));
  if (EFI_ERROR(Hii->ListPackageLists(Hii, EFI_HII_PACKAGE_TYPE_ALL, nullptr, &Size, Handles.data()))) {
    return {};
  }
  return Handles;
}

}  // namespace

void PrintPackageLists(emu::Machine &Machine, std::ostream &Out) {
  EFI_HII_DATABASE_PROTOCOL *Hii = Machine.Hii().Protocol();
  std::vector<EFI_HII_HANDLE> Handles = ListHiiHandles(Hii);
  Out << "Package lists (" << Handles.size() << "):\n";
  for (std::size_t Index = 0; Index < Handles.size(); Index++) {
    UINTN Size = 0;
    // Called only for the size, so its status is not looked at; the check on Size below covers a
    // failure that leaves it at 0.
    Hii->ExportPackageLists(Hii, Handles[Index], &Size, nullptr);
    std::vector<UINT8> Bytes(Size);
    auto *Header = reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(Bytes.data());
    // The size is tested first, so that the second export is skipped and no header field is read
    // when the buffer could not hold a whole header.
    if (Size < sizeof(EFI_HII_PACKAGE_LIST_HEADER) || EFI_ERROR(Hii->ExportPackageLists(Hii, Handles[Index], &Size, Header))) {
      Out << "  " << Index + 1 << ". HII handle " << Pointer(Handles[Index]) << ": export failed\n";
      continue;
    }
    // Stays null if the call does not set it, and HandleText then prints "none".
    EFI_HANDLE Driver = nullptr;
    Hii->GetPackageListHandle(Hii, Handles[Index], &Driver);
    Out << "  " << Index + 1 << ". HII handle " << Pointer(Handles[Index]) << "  GUID "
        << GuidText(Header->PackageListGuid) << "\n     " << Header->PackageLength
        << " bytes, driver handle " << HandleText(Machine, Driver) << '\n';
  }
}

void PrintHandles(emu::Machine &Machine, std::ostream &Out) {
  std::vector<EFI_HANDLE> Handles = Machine.Protocols().Handles();
  Out << "Handles (" << Handles.size() << "):\n";
  for (EFI_HANDLE Handle : Handles) {
    Out << "  " << HandleText(Machine, Handle) << ":";
    for (const emu::InstalledProtocol &Installed : Machine.Protocols().ProtocolsOn(Handle)) {
      Out << ' ' << emu::DescribeGuid(Installed.Guid);
    }
    Out << '\n';
  }
}

void PrintVariablesWritten(emu::Machine &Machine, std::ostream &Out) {
  const std::vector<emu::Variable> &Before = Machine.VariablesBeforeDriver();
  const std::vector<emu::Variable> &After = Machine.Variables().Variables();
  // Both lists point into Before and After, so the machine's variables must not change until the
  // printing below is done.
  std::vector<const emu::Variable *> Written;
  std::vector<const emu::Variable *> Deleted;
  for (const emu::Variable &Value : After) {
    const emu::Variable *Old = FindVariable(Before, Value);
    // New, or different in attributes or data. A variable written again with the same contents
    // does not appear, since only the two states are compared and not the calls.
    if (Old == nullptr || Old->Attributes != Value.Attributes || Old->Data != Value.Data) {
      Written.push_back(&Value);
    }
  }
  // The reverse search: what was there before the driver and has no match now was deleted.
  for (const emu::Variable &Value : Before) {
    if (FindVariable(After, Value) == nullptr) {
      Deleted.push_back(&Value);
    }
  }
  Out << "Variables written during boot (" << Written.size() << " written, " << Deleted.size()
      << " deleted):\n";
  for (const emu::Variable *Value : Written) {
    PrintVariable(*Value, "", Out);
  }
  for (const emu::Variable *Value : Deleted) {
    PrintVariable(*Value, "deleted: ", Out);
  }
}

void PrintVariableDump(emu::Machine &Machine, std::ostream &Out) {
  for (const emu::Variable &Value : Machine.Variables().Variables()) {
    std::string Bytes;
    for (UINT8 Byte : Value.Data) {
      // Two digits for each byte let a reader split the run without separators: the bytes 1 and 2
      // print as 0102.
      Bytes += Hex(Byte, 2);
    }
    Out << emu::Utf8FromUcs2(Value.Name) << ' ' << emu::FormatGuid(Value.Guid) << " 0x" << Hex(Value.Attributes, 8)
        << ' ' << Value.Data.size() << ' ' << Bytes << '\n';
  }
}

void PrintPool(emu::Machine &Machine, std::ostream &Out) {
  emu::PoolStats Stats = Machine.Pool().Stats();
  Out << "Pool: " << Stats.Calls << " allocations (" << Stats.Failed << " failed on purpose), " << Stats.Frees
      << " frees; " << Stats.LiveBlocks << " blocks of " << Stats.LiveBytes << " bytes still allocated, peak "
      << Stats.PeakBytes << " bytes\n";
  std::vector<emu::PoolBlock> Live = Machine.Pool().Live();
  for (std::size_t Index = 0; Index < std::min(Live.size(), kShownPoolBlocks); Index++) {
    Out << "  allocation #" << Live[Index].Sequence << ": " << Live[Index].Size << " bytes at "
        << Pointer(Live[Index].Address) << '\n';
  }
  // With 23 live blocks, twenty are listed and this adds "... and 3 more". The test also keeps the
  // unsigned subtraction from wrapping when there are fewer.
  if (Live.size() > kShownPoolBlocks) {
    Out << "  ... and " << Live.size() - kShownPoolBlocks << " more\n";
  }
}

// Leaves the log as it is, because ExitCheck in Program.cpp reads it again for the exit code.
void PrintFaults(emu::Machine &Machine, std::ostream &Out) {
  const emu::FaultLog &Faults = Machine.Faults();
  Out << "Faults: " << (Faults.Empty() ? "none\n" : std::to_string(Faults.Entries().size()) + "\n");
  for (const emu::Fault &Entry : Faults.Entries()) {
    Out << "  " << emu::FaultAreaName(Entry.Area) << ": " << Entry.Message << '\n';
  }
}

void PrintConsole(emu::Machine &Machine, std::ostream &Out) {
  const std::string &Text = Machine.Console().Text();
  if (!Text.empty()) {
    Out << "Console output:\n" << Text << (Text.back() == '\n' ? "" : "\n");
  }
  // Done even when nothing was printed, and after the text has been used, so that the next report
  // starts with an empty capture.
  Machine.Console().ClearCapture();
}

}  // namespace setupsim
