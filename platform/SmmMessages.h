// The messages between the Setup driver and the notebook's two SMM
// handlers, as both ends lay them out: the driver (lib/SmmChannel.h) and
// every SMM that answers it (the emulated notebook's, the OVMF companion's).
// Each message follows an EFI_SMM_COMMUNICATE_HEADER whose HeaderGuid names
// the handler.
#pragma once

#include "SmmCommunication.h"
#include "UefiBaseType.h"

// ---------------------------------------------------------------------------
// The platform-query handler: a two-byte question and its answer.

inline constexpr EFI_GUID gSmmPlatformQueryHandlerGuid = {
    0xFEFB7305, 0x20A7, 0x4780, {0x88, 0x48, 0xF8, 0xAC, 0xFE, 0xAE, 0xB7, 0x2E}};

// Queries. The handler leaves the message as it was sent for any other.
#define SMM_QUERY_PLATFORM_SUPPORT 0  // Answer 1: the notebook has a clear-password jumper (PlatformSupport byte 27)
#define SMM_QUERY_PASSWORD_JUMPER 1   // Answer other than 0: the clear-password jumper has been removed

struct SMM_PLATFORM_QUERY {
  UINT8 Query;   // in
  UINT8 Answer;  // out
};
static_assert(sizeof(SMM_PLATFORM_QUERY) == 2);
static_assert(OFFSET_OF(SMM_PLATFORM_QUERY, Answer) == 1);

// ---------------------------------------------------------------------------
// The identity handler: checks a feature byte string, stores the identity
// records that only SMM may write (FactoryConfig and BuildId under
// gFactoryVariableGuid).

inline constexpr EFI_GUID gSmmIdentityHandlerGuid = {
    0x3B46CDA7, 0x0BD6, 0x4323, {0xA0, 0x3B, 0xBD, 0xF9, 0x4A, 0x02, 0x3F, 0x0A}};

// Commands.
#define SMM_IDENTITY_SUBMIT_FEATURE_BYTE 0   // the Feature Byte action's edited FactoryConfig: checked, not stored
#define SMM_IDENTITY_STORE_FACTORY_CONFIG 1  // RouteConfig's FactoryConfig
#define SMM_IDENTITY_STORE_BUILD_ID 2        // RouteConfig's BuildId

struct SMM_IDENTITY_REQUEST {
  UINT8 Command;
  UINT8 Reserved[7];
  EFI_PHYSICAL_ADDRESS Text;  // a NUL-terminated UCS-2 string, or 0
  EFI_STATUS Status;          // preset by the caller to EFI_INVALID_PARAMETER, written by the handler
};
static_assert(sizeof(SMM_IDENTITY_REQUEST) == 24);
static_assert(OFFSET_OF(SMM_IDENTITY_REQUEST, Text) == 8);
static_assert(OFFSET_OF(SMM_IDENTITY_REQUEST, Status) == 16);

// The records the identity handler writes: FactoryConfig is the text, its
// terminator and zeros; BuildId the text and zeros in its first
// SMM_BUILD_ID_TEXT_BYTES bytes, the bytes after them kept as stored.
#define SMM_FACTORY_CONFIG_SIZE 500
#define SMM_BUILD_ID_SIZE 112
#define SMM_BUILD_ID_TEXT_BYTES 110

// ---------------------------------------------------------------------------
// Communicate sizes: the header and the message.

#define SMM_PLATFORM_QUERY_COMMUNICATE_SIZE (SMM_COMMUNICATE_HEADER_SIZE + sizeof(SMM_PLATFORM_QUERY))
#define SMM_IDENTITY_COMMUNICATE_SIZE (SMM_COMMUNICATE_HEADER_SIZE + sizeof(SMM_IDENTITY_REQUEST))
static_assert(SMM_PLATFORM_QUERY_COMMUNICATE_SIZE == 26);
static_assert(SMM_IDENTITY_COMMUNICATE_SIZE == 48);
