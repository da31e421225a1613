/** @file
  Host storage of the build-time settings: one settable record, reset to the
  as-built values by host::ResetSettings() (see HostSettings.h).
**/
#ifndef HOST_PCD_STORAGE_H_
#define HOST_PCD_STORAGE_H_

#include <Pcd/PcdList.h>

typedef struct {
#define HOST_PCD_FIELD(Name, Type, Value) Type Name;
  LEGACY_HOOK_SCALAR_PCDS(HOST_PCD_FIELD)
#undef HOST_PCD_FIELD
  UART_PCI_PATH_ENTRY PcdUartPciDevicePath[UART_PCI_PATH_MAX_ENTRIES];
} HOST_PCD_DATABASE;

UEFI_EXTERN_C HOST_PCD_DATABASE gHostPcd;

#define PCD_GET(Name) (gHostPcd.Name)

#endif
