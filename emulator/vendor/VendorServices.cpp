#include "emulator/vendor/VendorServices.h"

#include "emulator/machine/Machine.h"
#include "emulator/profile/Profile.h"

namespace emu {

VendorServices &CurrentVendorServices() { return Machine::Current().Vendor(); }

namespace {

constexpr VendorProtocol kVendorProtocols[] = {
    {"platform-info-block", &gPlatformInfoBlockProtocolGuid,
     [](VendorServices &S) -> VOID * { return &S.PlatformInfoBlock.Protocol; },
     [](const Profile &P, VendorServices &S) { S.PlatformInfoBlock.Block = P.PlatformInfoBlock; }},
    {"security-state", &gSecurityStateProtocolGuid,
     [](VendorServices &S) -> VOID * { return &S.SecurityState.Protocol; },
     [](const Profile &P, VendorServices &S) { S.SecurityState.State = P.SecurityState; }},
    {"question-handler-registry", &gQuestionHandlerRegistryProtocolGuid,
     [](VendorServices &S) -> VOID * { return &S.QuestionHandlers.Protocol; }, nullptr},
};

}  // namespace

std::span<const VendorProtocol> VendorProtocols() { return kVendorProtocols; }

}  // namespace emu
