/** @file
  Places the compatibility module's BIOS (Csm/CompatibilityBios, carried in
  the image) at 0xF0000 and points the real-mode vectors at it. OVMF leaves
  the vector table zeroed, so without this every first hook would link to
  0000:0000. Page 0 is written under a page-zero reference: a test may
  have closed it before the provider starts.

  The PAM registers before and after and what a write to the locked region
  does are reported on COM2, since that is the chipset's behaviour under
  QEMU and not ours to assume.
**/
#include <Csm/CompatibilityBios.h>
#include <Csm/LegacyRegion.h>
#include <Library/PageZeroAccessLib.h>
#include <Platform/Platform.h>
#include <TestSerial.h>

#include "BiosPlacement.h"
#include "ShadowRam.h"

extern "C" {
extern CONST UINT8  gCompatibilityBios[];
extern CONST UINT32 gCompatibilityBiosSize;
}

#define COM1_BASE 0x3F8

namespace {

VOID
PrintPam (IN CONST CHAR8 *When)
{
  UINT8 Pam[Q35_PAM_COUNT];

  ShadowRamRead (Pam);
  TestPrint (
      "provider: PAM %a: %02x %02x %02x %02x %02x %02x %02x\n", When, Pam[0], Pam[1], Pam[2], Pam[3], Pam[4], Pam[5],
      Pam[6]
  );
}

BOOLEAN
SegmentHoldsTheImage (VOID)
{
  for (UINT32 Index = 0; Index < COMPATIBILITY_BIOS_SIZE; Index++) {
    UINT8 Expected = (Index < gCompatibilityBiosSize) ? gCompatibilityBios[Index] : 0;
    if (PlatformPhysicalRead8 (COMPATIBILITY_BIOS_BASE + Index) != Expected) {
      TestPrint (
          "provider: F000:%04x reads 0x%02x after the copy\n", Index,
          PlatformPhysicalRead8 (COMPATIBILITY_BIOS_BASE + Index)
      );
      return FALSE;
    }
  }

  return TRUE;
}

VOID
SetUpVectorsAndDataArea (VOID)
{
  EnablePageZeroAccess ();
  for (UINT32 Vector = 0; Vector < COMPATIBILITY_BIOS_VECTOR_COUNT; Vector++) {
    PlatformPhysicalWrite16 ((UINT64) Vector * 4, (UINT16) COMPATIBILITY_BIOS_ENTRY_OFFSET (Vector));
    PlatformPhysicalWrite16 ((UINT64) Vector * 4 + 2, COMPATIBILITY_BIOS_SEGMENT);
  }

  PlatformPhysicalWrite16 (BDA_COM1_BASE, COM1_BASE);
  PlatformPhysicalWrite16 (BDA_EQUIPMENT, 1 << BDA_EQUIPMENT_SERIAL_SHIFT);
  PlatformPhysicalWrite32 (BDA_TIMER_TICKS, 0);
  PlatformPhysicalWrite8 (BDA_TIMER_OVERFLOW, 0);
  DisablePageZeroAccess ();
}

//
// A byte past the image, zero since the copy: a locked region keeps it so.
//
BOOLEAN
LockedWriteIsDropped (VOID)
{
  CONST UINT64 Probe = LEGACY_SHADOW_END - 1;

  PlatformPhysicalWrite8 (Probe, 0x5A);
  BOOLEAN Dropped = PlatformPhysicalRead8 (Probe) == 0;
  if (!Dropped) {
    ShadowRamOpen ();
    PlatformPhysicalWrite8 (Probe, 0);
    ShadowRamLock ();
  }

  return Dropped;
}

}  // namespace

EFI_STATUS
PlaceCompatibilityBios (VOID)
{
  if (!ShadowRamPresent ()) {
    TestPrint ("provider: no q35 memory controller at 0:0.0: the shadow RAM cannot be opened\n");
    return EFI_UNSUPPORTED;
  }

  PrintPam ("as found");
  TestPrint (
      "provider: before the BIOS: E0000 holds 0x%lx, F0000 0x%lx, FFFF0 0x%lx\n", PlatformPhysicalRead64 (0xE0000),
      PlatformPhysicalRead64 (COMPATIBILITY_BIOS_BASE), PlatformPhysicalRead64 (0xFFFF0)
  );
  ShadowRamOpen ();
  for (UINT32 Index = 0; Index < COMPATIBILITY_BIOS_SIZE; Index++) {
    PlatformPhysicalWrite8 (
        COMPATIBILITY_BIOS_BASE + Index, (Index < gCompatibilityBiosSize) ? gCompatibilityBios[Index] : 0
    );
  }

  BOOLEAN Placed = SegmentHoldsTheImage ();
  ShadowRamLock ();
  PrintPam ("locked");
  if (!Placed) {
    return EFI_DEVICE_ERROR;
  }

  SetUpVectorsAndDataArea ();
  BOOLEAN Dropped = LockedWriteIsDropped ();
  TestPrint (
      "provider: BIOS at F000:0000 (0x%x bytes), vectors at F000:0100 + 4n, a write to the locked region %a\n",
      gCompatibilityBiosSize, Dropped ? "was dropped" : "stuck"
  );
  return EFI_SUCCESS;
}
