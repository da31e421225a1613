/** @file
  The runtime-services table, captured once at start-up.
**/
#include <Library/DebugLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

extern "C" {
EFI_RUNTIME_SERVICES *gRT = nullptr;
}

extern "C" EFI_STATUS
UefiRuntimeServicesTableLibConstructor (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable)
{
  (VOID) ImageHandle;
  gRT = SystemTable->RuntimeServices;
  ASSERT (gRT != NULL);

  return EFI_SUCCESS;
}
