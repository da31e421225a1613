/** @file
  What the provider does before it installs its protocol, as a
  compatibility module's start does: the BIOS into the F000 segment of the
  shadow RAM, every vector at its entry, the BIOS data area, the region
  locked.
**/
#ifndef BIOS_PLACEMENT_H_
#define BIOS_PLACEMENT_H_

#include <Uefi.h>

EFI_STATUS
PlaceCompatibilityBios (VOID);

#endif
