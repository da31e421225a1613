/** @file
  The patchable setting, in a writable section of its own so that the patch
  tool finds it in the finished image by the section's name.
**/
#include <Library/PcdLib.h>

extern "C" {
__attribute__ ((section (LIH_PCD_SECTION_NAME), used)) volatile PCD_PATCHABLE_UINT32 gPcdDebugRuntimeLevel = {
    LIH_PCD_PATCHABLE_SIGNATURE, "PcdDebugRuntimeLevel", sizeof (UINT32), gPcdSettings.PcdDebugRuntimeLevel};
}
