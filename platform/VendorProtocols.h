// The platform's vendor protocols that the Setup driver calls.
//
// Each is a table of function pointers reached by position: slot n is the
// n-th 8-byte pointer from the start of the interface. Unless a member says
// otherwise, no interface pointer is passed. Slots the driver never calls
// keep their place as plain pointers.
#pragma once

#include "HiiPackage.h"
#include "UefiBaseType.h"

struct SETUP_CALLBACK_CONTEXT;
typedef EFI_STATUS(EFIAPI *SETUP_QUESTION_HANDLER)(SETUP_CALLBACK_CONTEXT *Context);

// ---------------------------------------------------------------------------
inline constexpr EFI_GUID gPlatformInfoBlockProtocolGuid = {
    0xA1B8CF93, 0xF8C0, 0x440F, {0xAF, 0x50, 0x52, 0xEC, 0x4C, 0xF2, 0xA4, 0x2E}};
#define PLATFORM_INFO_BLOCK_SIZE 32
struct PLATFORM_INFO_BLOCK_PROTOCOL {
  EFI_STATUS(EFIAPI *GetPlatformInfoBlock)(UINT8 *Block);  // fills 32 bytes
};

inline constexpr EFI_GUID gSecurityStateProtocolGuid = {
    0x7EC26682, 0x7FBC, 0x4E1B, {0xA2, 0xFD, 0x8F, 0x91, 0x31, 0xAF, 0xE4, 0x2E}};
struct SECURITY_STATE_PROTOCOL {
  UINTN(EFIAPI *GetSecurityState)(VOID);  // only the low 8 bits count
};

// Installed by the platform when it is about to launch Setup; its install
// is the signal, and the interface carries nothing the driver reads.
inline constexpr EFI_GUID gSystemInfoTriggerProtocolGuid = {
    0x769ECFD6, 0xAA42, 0x4DE4, {0x84, 0x1C, 0xE7, 0x74, 0xB7, 0x9D, 0x55, 0xBD}};
struct SYSTEM_INFO_TRIGGER_PROTOCOL {
  UINT64 Revision;
};

inline constexpr EFI_GUID gQuestionHandlerRegistryProtocolGuid = {
    0xEE63CE96, 0xB809, 0x41D5, {0xAB, 0x97, 0xFC, 0x97, 0x8D, 0xA5, 0x26, 0xF0}};
struct QUESTION_HANDLER_REGISTRY_PROTOCOL {
  EFI_STATUS(EFIAPI *RegisterHandler)(UINT64 QuestionId, SETUP_QUESTION_HANDLER Handler);
  VOID *Slot2;
  // EFI_SUCCESS: Handler is the last one for the id; EFI_VOLUME_FULL:
  // Handler is valid and more follow; anything else: no handler.
  EFI_STATUS(EFIAPI *LookupHandler)(UINT16 QuestionId, SETUP_QUESTION_HANDLER *Handler);
};

// ---------------------------------------------------------------------------
// Passwords
inline constexpr EFI_GUID gPasswordServiceProtocolGuid = {
    0xDC6FB3A7, 0x45C9, 0x6444, {0xFC, 0xDE, 0x37, 0x9C, 0x56, 0xAD, 0x38, 0x7B}};
struct PASSWORD_SERVICE_PROTOCOL {
  EFI_STATUS(EFIAPI *SetPassword)(const CHAR16 *Name, const CHAR16 *NewPassword, UINT64 *Handle);
  EFI_STATUS(EFIAPI *ChangePassword)(UINTN Handle, UINTN One, const CHAR16 *OldPassword,
                                     const CHAR16 *NewPassword);
  BOOLEAN(EFIAPI *ClearPassword)(UINTN Handle);
  BOOLEAN(EFIAPI *VerifyPassword)(UINTN Handle, UINTN One, UINTN Zero, const CHAR16 *Password,
                                  UINTN LengthInBytes);
  VOID *Slot5;
  VOID *Slot6;
  VOID *Slot7;
  EFI_STATUS(EFIAPI *LookupPassword)(const CHAR16 *Name, UINT32 *Value, UINTN *RecordSize,
                                     VOID *PasswordRecord, UINTN *Count);
  VOID *Slot9;
  VOID *Slot10;
  VOID *Slot11;
  VOID *Slot12;
  VOID *Slot13;
  EFI_STATUS(EFIAPI *CheckWritable)(VOID);
  EFI_STATUS(EFIAPI *CompletePasswordChanges)(BOOLEAN Commit);
};
static_assert(OFFSET_OF(PASSWORD_SERVICE_PROTOCOL, LookupPassword) == 7 * 8);
static_assert(OFFSET_OF(PASSWORD_SERVICE_PROTOCOL, CheckWritable) == 13 * 8);
static_assert(OFFSET_OF(PASSWORD_SERVICE_PROTOCOL, CompletePasswordChanges) == 14 * 8);

inline constexpr EFI_GUID gPasswordDialogProtocolGuid = {
    0x6CFCB09A, 0xA74D, 0x4CC2, {0xB5, 0x80, 0x50, 0xE5, 0x68, 0x79, 0x88, 0xCF}};
struct PASSWORD_DIALOG_PROTOCOL {
  EFI_STATUS(EFIAPI *ReadPassword)(const CHAR16 *Title, UINT8 LineCount, const CHAR16 *const *Prompts,
                                   UINT8 Masked, UINT16 MaxChars, UINT16 *Length, CHAR16 **Password);
  EFI_STATUS(EFIAPI *ShowLines)(const CHAR16 *Title, UINT8 LineCount, const CHAR16 *const *Lines,
                                UINT8 Wait, const CHAR16 *const *Button, UINT16 Zero, UINT64 Zero2);
};

inline constexpr EFI_GUID gPasswordPresenceNotifyProtocolGuid = {
    0x5CEE1652, 0x7C4E, 0x4A1D, {0x8A, 0x77, 0x8A, 0x77, 0xBF, 0x5F, 0x1D, 0x2E}};
struct PASSWORD_PRESENCE_NOTIFY_PROTOCOL {
  VOID *Slot1;
  EFI_STATUS(EFIAPI *PasswordPresenceChanged)(const CHAR16 *Name, BOOLEAN Present);
};

inline constexpr EFI_GUID gAudioAlertProtocolGuid = {
    0xB4E3E727, 0xA140, 0x4F8E, {0xBC, 0xD5, 0x2D, 0x71, 0xD3, 0xDD, 0x52, 0x41}};
struct AUDIO_ALERT_PROTOCOL {
  EFI_STATUS(EFIAPI *SignalRefused)(VOID);
  EFI_STATUS(EFIAPI *SignalAccepted)(VOID);
};

// ---------------------------------------------------------------------------
// Message boxes and text entry
#pragma pack(push, 1)
struct SETUP_POPUP_LINE {
  UINT8 Flag;  // 1 on the clear hint line of the edit dialog
  UINT8 Reserved[4];
  UINT64 Text;  // address of a NUL-terminated UCS-2 string
};
static_assert(sizeof(SETUP_POPUP_LINE) == 13);
static_assert(OFFSET_OF(SETUP_POPUP_LINE, Text) == 5);
#pragma pack(pop)

struct SETUP_POPUP_BUTTON {
  UINT64 Text;  // address of a UCS-2 string
  UINT64 Value;
};
static_assert(sizeof(SETUP_POPUP_BUTTON) == 16);

inline constexpr EFI_GUID gSetupPopupProtocolGuid = {
    0xB8C7206A, 0x9ADC, 0x4D4B, {0x9B, 0x53, 0xCC, 0xAF, 0x64, 0x1A, 0x56, 0x5D}};
struct SETUP_POPUP_PROTOCOL {
  VOID *Slot1;
  VOID *Slot2;
  VOID *Slot3;
  VOID *Slot4;
  EFI_STATUS(EFIAPI *ReadString)(const CHAR16 *Title, UINT64 Zero, SETUP_POPUP_LINE **Lines,
                                 UINT64 Zero2, UINT16 MaxChars, UINT16 *Count, CHAR16 **Text);
  VOID *Slot6;
  VOID *Slot7;
  VOID *Slot8;
  VOID *Slot9;
  VOID *Slot10;
  EFI_STATUS(EFIAPI *ShowMessage)(const CHAR16 *Title, UINT64 Zero, SETUP_POPUP_LINE **Lines,
                                  SETUP_POPUP_BUTTON **Buttons, UINT64 Zero2, UINT8 True1,
                                  UINT8 False1, UINT16 Zero3, UINT64 *Selection, UINT8 OptionA,
                                  UINT8 OptionB, UINT8 True2);
};
static_assert(OFFSET_OF(SETUP_POPUP_PROTOCOL, ReadString) == 32);
static_assert(OFFSET_OF(SETUP_POPUP_PROTOCOL, ShowMessage) == 80);

// ---------------------------------------------------------------------------
// Exits, defaults and launches
inline constexpr EFI_GUID gLocalMediaUpdateProtocolGuid = {
    0x06F317DC, 0x2AFA, 0x4A2A, {0xBD, 0x74, 0x8F, 0xAE, 0xF8, 0x91, 0x8D, 0x7C}};
struct LOCAL_MEDIA_UPDATE_PROTOCOL {
  EFI_STATUS(EFIAPI *StartUpdate)(VOID);
};

// The diagnostics application: a file of the firmware volume that holds
// the Setup driver.
inline constexpr EFI_GUID gDiagnosticsApplicationFileGuid = {
    0xAF8898C9, 0x9B92, 0x4556, {0x83, 0x18, 0xE4, 0x25, 0xC9, 0xDE, 0x0A, 0x65}};

inline constexpr EFI_GUID gExitActionProtocolGuid = {
    0x6CA54068, 0x7482, 0x4AD6, {0xA4, 0x57, 0x54, 0x2D, 0x32, 0x7B, 0x48, 0x37}};
struct EXIT_ACTION_PROTOCOL {
  BOOLEAN(EFIAPI *SaveAndExit)(EXIT_ACTION_PROTOCOL *This);  // TRUE: restart now
  BOOLEAN(EFIAPI *OptionRomManagement)(VOID);               // TRUE: write the notes and restart
};

struct DEFAULTS_CREDENTIAL {
  UINT32 Kind;  // always 4
  UINT32 Reserved;
  UINT64 Password;  // address of the typed administrator password, or 0
};
static_assert(sizeof(DEFAULTS_CREDENTIAL) == 16);

struct DEFAULTS_REQUEST {
  UINT8 Kind;  // always 1
  UINT8 Reserved[7];
  UINT64 Credential;  // address of the shared DEFAULTS_CREDENTIAL
};
static_assert(sizeof(DEFAULTS_REQUEST) == 16);
static_assert(OFFSET_OF(DEFAULTS_REQUEST, Credential) == 8);

inline constexpr EFI_GUID gSetupDefaultsProtocolGuid = {
    0xB62097BB, 0x458D, 0x48FE, {0xB1, 0x0E, 0x17, 0x73, 0xB0, 0x43, 0x5B, 0x52}};
struct SETUP_DEFAULTS_PROTOCOL {
  EFI_STATUS(EFIAPI *ApplyFactoryDefaults)(DEFAULTS_REQUEST *Request);
  EFI_STATUS(EFIAPI *ApplyCustomDefaults)(DEFAULTS_REQUEST *Request);
  EFI_STATUS(EFIAPI *SaveCustomDefaults)(DEFAULTS_REQUEST *Request);
  EFI_STATUS(EFIAPI *RestoreSecurityDefaults)(DEFAULTS_REQUEST *Request);
};

// ---------------------------------------------------------------------------
// Information strings
inline constexpr EFI_GUID gInfoStringProtocolGuid = {
    0x4C55150B, 0x5245, 0x4F24, {0xAE, 0x9E, 0x9C, 0xEA, 0x02, 0x55, 0xF9, 0x86}};
struct INFO_STRING_PROTOCOL {
  EFI_STATUS(EFIAPI *SetInfoString)(UINT32 ItemId, const CHAR16 *Text);
};
