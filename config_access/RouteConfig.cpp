// RouteConfig: saves a variable store for the form browser.
//
// Not served yet: no store is known to the driver, so every configuration
// is answered as one for a store of another driver.
#include "config_access/ConfigAccess.h"

EFI_STATUS EFIAPI RouteConfig(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This, const EFI_STRING Configuration,
                              EFI_STRING *Progress) {
  if (Configuration == NULL || Progress == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *Progress = Configuration;
  return EFI_NOT_FOUND;
}
