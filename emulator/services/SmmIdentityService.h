// The notebook's identity SMM handler: it checks the feature byte string
// and stores the two identity records that only SMM may write,
// FactoryConfig and BuildId under gFactoryVariableGuid. Its message is
// SMM_IDENTITY_REQUEST (platform/SmmMessages.h).
//
// Commands:
//   SMM_IDENTITY_SUBMIT_FEATURE_BYTE   check Text by the feature byte rule
//                                      (FeatureByte.h); nothing is stored
//   SMM_IDENTITY_STORE_FACTORY_CONFIG  store Text as FactoryConfig: 500
//                                      bytes, the text (at most 249
//                                      characters), its terminator and
//                                      zeros; the text must pass the same rule
//   SMM_IDENTITY_STORE_BUILD_ID        store Text as BuildId: 112 bytes, the
//                                      text (at most 54 characters) and
//                                      zeros in bytes 0-109; bytes 110-111
//                                      keep what the variable held
// A record is written with the attributes it has, or NV+BS+RT when it does
// not exist yet; a refusal of the variable store is the Status.
//
// Like a real SMM handler it trusts nothing it is sent. A MessageLength
// other than 24 gives EFI_BAD_BUFFER_SIZE with the message untouched.
// Otherwise Status receives, and nothing is written on any error:
//   EFI_INVALID_PARAMETER  Text 0, or no terminator between Text and the
//                          end of its region
//   EFI_ACCESS_DENIED      Text outside the communication regions
//   EFI_BAD_BUFFER_SIZE    a text too long for its record
//   EFI_CRC_ERROR          a feature byte string that fails the rule
//   EFI_UNSUPPORTED        an unknown Command
//   EFI_SUCCESS            checked, or stored
// The handler's own result is EFI_SUCCESS whenever it wrote Status.
//
// The text is copied out of the region, at most one record's worth, before
// it is checked, so what is checked is what is stored.
#pragma once

#include "platform/SmmMessages.h"

// What the handler reaches of the platform, given by its host.
struct SMM_IDENTITY_PLATFORM {
  VOID *Context;  // handed to every function below
  // The bytes that SMM may read from Address to the end of the
  // communication region that holds it; 0 when no region holds Address.
  UINTN (*RegionBytesFrom)(VOID *Context, EFI_PHYSICAL_ADDRESS Address);
  // The UEFI variable services' rules; GetVariable gives the attributes
  // with EFI_BUFFER_TOO_SMALL too.
  EFI_STATUS (*GetVariable)(VOID *Context, const CHAR16 *Name, const EFI_GUID *Guid, UINT32 *Attributes,
                            UINTN *DataSize, VOID *Data);
  EFI_STATUS (*SetVariable)(VOID *Context, const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes,
                            UINTN DataSize, const VOID *Data);
};

// Serves the MessageLength bytes at Message (the bytes after the
// communication header).
EFI_STATUS SmmIdentityHandle(const SMM_IDENTITY_PLATFORM *Platform, VOID *Message, UINTN MessageLength);
