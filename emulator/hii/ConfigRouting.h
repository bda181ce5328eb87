// The HII Config Routing protocol of the emulated platform.
//
// ExtractConfig and RouteConfig route each request of a string by its PATH
// alone: the hex of a device path (its bytes in memory order) that must
// equal, byte for byte, the device path of a handle carrying
// EFI_HII_CONFIG_ACCESS_PROTOCOL. The request reaches that instance as it
// came, GUID and NAME unchecked, so an unknown store or a malformed name is
// the driver's to refuse. Beyond that:
//   - A null or empty string, one that does not start with "GUID=", and a
//     request without a PATH or with one that is not whole bytes of hex:
//     EFI_INVALID_PARAMETER with *Progress at the start of that request; a
//     PATH no instance has: EFI_NOT_FOUND, likewise. No driver is called
//     for that request (earlier ones of the string have been).
//   - A string of several requests ("&GUID=" starts the next) makes one
//     call per request; ExtractConfig joins the answers with "&". The first
//     failing call ends the routing with its status and *Progress mapped
//     back into the caller's string (to the request's start when the
//     driver's Progress points elsewhere); ExtractConfig then returns no
//     Results.
//   - ExtractConfig expands a request that is only a header (GUID, NAME,
//     PATH) into one OFFSET/WIDTH pair per question bound to that store in
//     the form sets registered in the HII Database with the instance's
//     handle, so that bytes no question covers are never asked for (the
//     OFFSET of each with four digits, as EDK2's routing writes them). A store
//     those form sets do not declare is left for the driver to answer. A
//     form package that does not decode is left out of them and recorded,
//     once, as an HII fault with the decoder's reason and offset.
//   - ExtractConfig appends to each answer, for a store those form sets
//     declare, the two default sections that EDK2's routing appends:
//     "&ALTCFG=0000" with the standard defaults and "&ALTCFG=0001" with the
//     manufacturing ones, one block per question within the request
//     (emulator/hii/ConfigStringForms.h gives the rules of their values).
//   - RouteConfig hands every configuration to its instance, default
//     sections too, as EDK2's routing does: a driver that converts them
//     with ConfigToBlock refuses them (EFI_INVALID_PARAMETER at
//     "&ALTCFG="), so the RouteConfig of a whole ExtractConfig answer fails
//     there after saving the values before it.
//   - ExportConfig calls every instance's ExtractConfig with a null request
//     and joins the answers of those that succeed.
//   - BlockToConfig and ConfigToBlock follow emulator/hii/ConfigString.h.
//     BlockToConfig with a null Block or Config, and ConfigToBlock with a
//     null Block while *BlockSize is not 0, give EFI_INVALID_PARAMETER with
//     *Progress at the start.
//   - GetAltConfig is not offered: EFI_UNSUPPORTED.
// Results and Config strings are pool buffers of the current machine, so
// the caller frees them with FreePool. The members act on the current
// machine (Machine::Current()).
#pragma once

#include "platform/HiiConfigRouting.h"

namespace emu {

class Machine;

EFI_HII_CONFIG_ROUTING_PROTOCOL *ConfigRoutingProtocol();

// Installs the protocol on a new handle of the machine, which must be
// powered on; gives the handle.
EFI_HANDLE InstallConfigRouting(Machine &M);

}  // namespace emu
