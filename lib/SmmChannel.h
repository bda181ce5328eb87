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
#include "platform/SmmMessages.h"  // the two messages, shared with the SMM handlers
#include "platform/UefiSpec.h"

// ---------------------------------------------------------------------------
// The region table.

#define SMM_REGION_FIRST_ENTRY 1  // the search starts here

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
