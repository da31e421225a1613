/** @file
  How GetLegacyRegion hands out the legacy region, written once for the
  simulator's Legacy BIOS model and the provider under OVMF.

  The region is shadow RAM from 0xC0000 to 0xFFFFF, which the chipset keeps
  read-only once code is in it: real-mode writes there are dropped. Blocks
  come from the 0xE0000 block (the 0xF0000 block holds the BIOS), lowest
  free address first, at the alignment the caller asks for: the lowest set
  bit of the argument, 1 for 0. The size is not rounded: the next block may
  start right behind one, at its own alignment.
**/
#ifndef CSM_LEGACY_REGION_H_
#define CSM_LEGACY_REGION_H_

#include <Uefi.h>
#include <Protocol/LegacyBios.h>

// clang-format off

#define LEGACY_SHADOW_BASE        0xC0000
#define LEGACY_SHADOW_END         0x100000   // exclusive
#define LEGACY_REGION_BASE        0xE0000    // the two blocks GetLegacyRegion serves
#define LEGACY_REGION_BLOCK_SIZE  0x10000
#define LEGACY_REGION_END         0x100000   // exclusive

// clang-format on

//
// The alignment in bytes that an alignment argument asks for.
//
constexpr UINT64
LegacyRegionAlignment (IN UINT64 Alignment)
{
  return (Alignment == 0) ? 1 : (Alignment & (~Alignment + 1));
}

constexpr UINT64
LegacyRegionAlignUp (IN UINT64 Value, IN UINT64 Alignment)
{
  return (Value + Alignment - 1) & ~(Alignment - 1);
}

//
// The addresses [*Start, *End) that a region selector allows; FALSE for a
// selector with bits other than the two blocks'.
//
constexpr BOOLEAN
LegacyRegionBounds (IN UINT64 Region, OUT UINT64 *Start, OUT UINT64 *End)
{
  if ((Region & ~(UINT64) (LEGACY_REGION_E0000 | LEGACY_REGION_F0000)) != 0) {
    return FALSE;
  }

  *Start = (Region == LEGACY_REGION_F0000) ? LEGACY_REGION_BASE + LEGACY_REGION_BLOCK_SIZE : LEGACY_REGION_BASE;
  *End   = (Region == LEGACY_REGION_E0000) ? LEGACY_REGION_BASE + LEGACY_REGION_BLOCK_SIZE : LEGACY_REGION_END;
  return TRUE;
}

//
// The block for Size bytes at the next free address Next when nothing is
// taken above it, or 0 when it does not fit below End.
//
constexpr UINT64
LegacyRegionPlace (IN UINT64 Next, IN UINT64 Size, IN UINT64 Alignment, IN UINT64 End)
{
  UINT64 Block = LegacyRegionAlignUp (Next, LegacyRegionAlignment (Alignment));

  return ((Block < End) && (Size <= End - Block)) ? Block : 0;
}

#endif
