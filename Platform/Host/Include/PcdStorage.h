/** @file
  Host storage of the build-time settings: one settable record, reset to the
  as-built values by host::ResetSettings() (see HostSettings.h).
**/
#ifndef HOST_PCD_STORAGE_H_
#define HOST_PCD_STORAGE_H_

#include <Pcd/PcdRules.h>

UEFI_EXTERN_C PCD_SETTINGS gHostPcd;

#define PCD_GET(Name) (gHostPcd.Name)

#endif
