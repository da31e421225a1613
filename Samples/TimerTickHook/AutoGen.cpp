/** @file
  The module's start-up lists for the driver entry library: no library
  constructors, then the module entry.
**/
#include <Library/UefiDriverEntryPoint.h>

extern "C" EFI_STATUS EFIAPI TimerTickHookEntry (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

extern "C" {
CONST UINT32 _gUefiDriverRevision = 0;
}

extern "C" VOID
ProcessLibraryConstructorList (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable)
{
  (VOID) ImageHandle;
  (VOID) SystemTable;
}

extern "C" EFI_STATUS
ProcessModuleEntryPointList (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable)
{
  return TimerTickHookEntry (ImageHandle, SystemTable);
}
