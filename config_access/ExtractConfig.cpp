// ExtractConfig: reads a variable store for the form browser.
//
// Not served yet: no store is known to the driver, so every request is
// answered as one for a store of another driver.
#include "config_access/ConfigAccess.h"

EFI_STATUS EFIAPI ExtractConfig(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This, const EFI_STRING Request,
                                EFI_STRING *Progress, EFI_STRING *Results) {
  if (Progress == NULL || Results == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *Progress = Request;
  return EFI_NOT_FOUND;
}
