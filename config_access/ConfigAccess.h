// Configuration access: the three members of the HII Config Access
// protocol that every published form set carries, and the record that the
// callback dispatcher hands to each question handler.
#pragma once

#include "platform/HiiConfigAccess.h"
#include "platform/VendorProtocols.h"

#pragma pack(push, 1)
struct SETUP_CALLBACK_CONTEXT {
  const EFI_HII_CONFIG_ACCESS_PROTOCOL *This;
  EFI_BROWSER_ACTION Action;
  EFI_QUESTION_ID QuestionId;
  UINT8 Type;
  EFI_IFR_TYPE_VALUE *Value;
  EFI_BROWSER_ACTION_REQUEST *ActionRequest;
};
#pragma pack(pop)
static_assert(OFFSET_OF(SETUP_CALLBACK_CONTEXT, Action) == 8);
static_assert(OFFSET_OF(SETUP_CALLBACK_CONTEXT, QuestionId) == 16);
static_assert(OFFSET_OF(SETUP_CALLBACK_CONTEXT, Type) == 18);
static_assert(OFFSET_OF(SETUP_CALLBACK_CONTEXT, Value) == 19);
static_assert(OFFSET_OF(SETUP_CALLBACK_CONTEXT, ActionRequest) == 27);
static_assert(sizeof(SETUP_CALLBACK_CONTEXT) == 35);

EFI_STATUS EFIAPI ExtractConfig(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This, const EFI_STRING Request,
                                EFI_STRING *Progress, EFI_STRING *Results);
EFI_STATUS EFIAPI RouteConfig(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This, const EFI_STRING Configuration,
                              EFI_STRING *Progress);
EFI_STATUS EFIAPI Callback(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This, EFI_BROWSER_ACTION Action,
                           EFI_QUESTION_ID QuestionId, UINT8 Type, EFI_IFR_TYPE_VALUE *Value,
                           EFI_BROWSER_ACTION_REQUEST *ActionRequest);
