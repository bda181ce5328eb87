// The channel to the platform's two SMM handlers: a two-byte platform query
// and the write of an identity record string, both through the PI SMM
// Communication protocol.
//
// Communicate wants its buffer in memory that SMM accepts. The platform
// lists such memory in the communication-region configuration table; a
// request takes regions from it by marking their entries in the table
// (Type EfiReservedMemoryType while in use), and every SmmCommunicate gives
// all taken regions back (Type EfiConventionalMemory again). Entry 0 of
// the table is never taken, and entries are always 40 bytes apart. No two
// requests are ever in flight, and no lock is taken.
#pragma once

#include "platform/SmmCommunication.h"
#include "platform/UefiSpec.h"

// ---------------------------------------------------------------------------
// The two messages, shared with the SMM handlers.

inline constexpr EFI_GUID gSmmPlatformQueryHandlerGuid = {
    0xFEFB7305, 0x20A7, 0x4780, {0x88, 0x48, 0xF8, 0xAC, 0xFE, 0xAE, 0xB7, 0x2E}};

// Queries of the platform handler.
#define SMM_QUERY_PLATFORM_SUPPORT 0   // Answer: PlatformSupport byte 27, the platform has the jumper
#define SMM_QUERY_PASSWORD_JUMPER 1    // Answer other than 0: the clear-password jumper is removed

struct SMM_PLATFORM_QUERY {
  UINT8 Query;   // in
  UINT8 Answer;  // out
};
static_assert(sizeof(SMM_PLATFORM_QUERY) == 2);
static_assert(OFFSET_OF(SMM_PLATFORM_QUERY, Answer) == 1);

inline constexpr EFI_GUID gSmmIdentityHandlerGuid = {
    0x3B46CDA7, 0x0BD6, 0x4323, {0xA0, 0x3B, 0xBD, 0xF9, 0x4A, 0x02, 0x3F, 0x0A}};

// Commands of the identity handler.
#define SMM_IDENTITY_SUBMIT_FEATURE_BYTE 0   // the Feature Byte action's edited FactoryConfig
#define SMM_IDENTITY_STORE_FACTORY_CONFIG 1  // RouteConfig's FactoryConfig
#define SMM_IDENTITY_STORE_BUILD_ID 2        // RouteConfig's BuildId

struct SMM_IDENTITY_REQUEST {
  UINT8 Command;
  UINT8 Reserved[7];
  EFI_PHYSICAL_ADDRESS Text;  // a NUL-terminated UCS-2 string, or 0
  EFI_STATUS Status;          // preset by the caller to EFI_INVALID_PARAMETER
};
static_assert(sizeof(SMM_IDENTITY_REQUEST) == 24);
static_assert(OFFSET_OF(SMM_IDENTITY_REQUEST, Text) == 8);
static_assert(OFFSET_OF(SMM_IDENTITY_REQUEST, Status) == 16);

// Communicate sizes: the header and the message.
#define SMM_PLATFORM_QUERY_COMMUNICATE_SIZE (SMM_COMMUNICATE_HEADER_SIZE + sizeof(SMM_PLATFORM_QUERY))
#define SMM_IDENTITY_COMMUNICATE_SIZE (SMM_COMMUNICATE_HEADER_SIZE + sizeof(SMM_IDENTITY_REQUEST))
static_assert(SMM_PLATFORM_QUERY_COMMUNICATE_SIZE == 26);
static_assert(SMM_IDENTITY_COMMUNICATE_SIZE == 48);

// ---------------------------------------------------------------------------
// The region table.

#define SMM_REGION_ENTRY_OFFSET 16  // entry 0
#define SMM_REGION_ENTRY_STRIDE 40  // one EFI_MEMORY_DESCRIPTOR
#define SMM_REGION_FIRST_ENTRY 1    // the search starts here
static_assert(sizeof(SMM_COMMUNICATION_REGION_TABLE) == SMM_REGION_ENTRY_OFFSET);
static_assert(sizeof(EFI_MEMORY_DESCRIPTOR) == SMM_REGION_ENTRY_STRIDE);

// The most entries that can be taken at one time. A request takes at most
// two (its buffer and its string) and gives them back before it returns.
#define SMM_TAKEN_ENTRY_CAPACITY 8

// The region table of the system table's configuration table, or
// EFI_NOT_FOUND (and *Table null).
EFI_STATUS FindSmmRegionTable(SMM_COMMUNICATION_REGION_TABLE **Table);

// Takes the first free entry from entry 1 on whose region holds Size bytes,
// zero-fills those bytes and gives the region's address.
//   EFI_INVALID_PARAMETER  Region null or Size 0
//   EFI_OUT_OF_RESOURCES   no table, or no free region large enough
EFI_STATUS AcquireSmmRegion(VOID **Region, UINTN Size);

// AcquireSmmRegion, then copies Size bytes from Source (none when Source
// is null) into the region.
EFI_STATUS AcquireSmmRegionCopy(VOID **Region, UINTN Size, const VOID *Source);

// Gives every taken entry back (Type EfiConventionalMemory). Without a
// region table nothing is written and the entries stay taken.
VOID ReleaseSmmRegions();

// ---------------------------------------------------------------------------
// Communication.

// The SMM Communication protocol, located on first use and kept; when it
// is absent, EFI_NOT_FOUND and the next call tries again.
EFI_STATUS BindSmmCommunication(EFI_SMM_COMMUNICATION_PROTOCOL **Interface);

// Calls Communicate with Buffer and *Size when the protocol is there, then
// gives back every taken region (also when it is not). The result is that
// of the binding; Communicate's own status is not used, as the handlers
// answer inside the message.
EFI_STATUS SmmCommunicate(VOID *Buffer, UINTN *Size);

// Sends the query; the Answer is updated in place. When no handler ran the
// message comes back as it was sent.
VOID SmmPlatformQuery(SMM_PLATFORM_QUERY *Message);

// Sends the request with its string moved into a region of its own (Text 0
// when there is no room for it). The result, also left in Request->Status,
// is the Status the handler wrote, or the caller's preset when none ran;
// EFI_OUT_OF_RESOURCES when no region holds the message. Request->Text is
// the caller's own pointer again afterwards.
EFI_STATUS SmmIdentityWrite(SMM_IDENTITY_REQUEST *Request);
