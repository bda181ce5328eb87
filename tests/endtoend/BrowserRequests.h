// The ExtractConfig requests that the form browser sends the driver when it
// opens each published form set of a booted machine, recorded on their way
// into the driver's Config Access instances. Each is a real request of a
// store (header, and the OFFSET/WIDTH pairs of its questions).
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "emulator/browser/BrowserEngine.h"
#include "emulator/browser/FormBrowser.h"
#include "emulator/machine/Machine.h"
#include "platform/HiiConfigAccess.h"

namespace browser_requests {

struct RECORDER {
  EFI_HII_ACCESS_EXTRACT_CONFIG Original = nullptr;
  std::vector<std::u16string> Requests;
};
inline RECORDER Recorder;

inline EFI_STATUS EFIAPI RecordExtractConfig(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This, const EFI_STRING Request,
                                             EFI_STRING *Progress, EFI_STRING *Results) {
  if (Request != nullptr) {
    Recorder.Requests.emplace_back((const char16_t *)Request);
  }
  return Recorder.Original(This, Request, Progress, Results);
}

// Every distinct request, in the order first sent. The instances get their
// own member back before this returns.
inline std::vector<std::u16string> Record(emu::Machine &Machine) {
  EFI_BOOT_SERVICES *BS = Machine.BootServices();
  UINTN Count = 0;
  EFI_HANDLE *Handles = nullptr;
  std::vector<EFI_HII_CONFIG_ACCESS_PROTOCOL *> Instances;
  if (!EFI_ERROR(BS->LocateHandleBuffer(ByProtocol, &gEfiHiiConfigAccessProtocolGuid, nullptr, &Count, &Handles))) {
    for (UINTN Index = 0; Index < Count; Index++) {
      VOID *Interface = nullptr;
      if (!EFI_ERROR(BS->HandleProtocol(Handles[Index], &gEfiHiiConfigAccessProtocolGuid, &Interface))) {
        Instances.push_back(static_cast<EFI_HII_CONFIG_ACCESS_PROTOCOL *>(Interface));
      }
    }
    BS->FreePool(Handles);
  }
  Recorder = RECORDER{};
  for (EFI_HII_CONFIG_ACCESS_PROTOCOL *Access : Instances) {
    Recorder.Original = Access->ExtractConfig;
    Access->ExtractConfig = RecordExtractConfig;
  }
  for (const emu::HiiPackageList &List : Machine.Hii().PackageLists()) {
    Machine.Browser().Engine().Open(List.Handle);  // a list without forms is refused: no request
  }
  Machine.Browser().Engine().Close();
  for (EFI_HII_CONFIG_ACCESS_PROTOCOL *Access : Instances) {
    Access->ExtractConfig = Recorder.Original;
  }
  std::vector<std::u16string> Distinct;
  for (const std::u16string &Request : Recorder.Requests) {
    if (std::find(Distinct.begin(), Distinct.end(), Request) == Distinct.end()) {
      Distinct.push_back(Request);
    }
  }
  return Distinct;
}

}  // namespace browser_requests
