/** @file
  Image entry of a driver: library constructors in the module's order, then
  the module's entry point, whose status becomes the image's. No unload
  handler is installed.
**/
#include <Library/UefiDriverEntryPoint.h>

extern "C" EFI_STATUS EFIAPI
_ModuleEntryPoint (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable)
{
  //
  // A required revision of 0 refuses no firmware.
  //
  if (_gUefiDriverRevision != 0) {
    if (SystemTable->Hdr.Revision < _gUefiDriverRevision) {
      return EFI_INCOMPATIBLE_VERSION;
    }
  }

  ProcessLibraryConstructorList (ImageHandle, SystemTable);
  return ProcessModuleEntryPointList (ImageHandle, SystemTable);
}
