/** @file
  The test's side of page 0: it splits the identity mapping of address 0
  down to 4 KiB pages so that page 0 has an entry of its own, closes the
  page, and takes and drops its own references by the same counting
  protocol as the driver's guard (count in bits 52-62 of the entry, every
  change one locked compare-exchange).

  OVMF maps its page tables read-only and sets CR0.WP, so every write to a
  paging entry here runs with CR0.WP clear and interrupts off, for as short
  a time as possible.
**/
#include <IndustryStandard/Paging.h>
#include <Platform/Platform.h>
#include <TestSerial.h>

#include "TestApp.h"

//
// Where a large page's PAT bit sits (bit 12) and where a 4 KiB entry has it (bit 7).
//
#define PAGE_ENTRY_LARGE_PAT 0x1000ULL
//
// Bits that a table entry (not a leaf) carries over from the leaf it replaces.
//
#define TABLE_ENTRY_FLAGS \
  (PAGE_ENTRY_P | PAGE_ENTRY_RW | PAGE_ENTRY_US | PAGE_ENTRY_PWT | PAGE_ENTRY_PCD | PAGE_ENTRY_A)
//
// The new level-1 table must lie in the 2 MiB it maps, so that one of its own
// entries maps it (the read-only variant).
//
#define LEVEL1_TABLE_MAX_ADDRESS (PAGE_SIZE_2M - 1)

namespace {

struct WRITE_PROTECT_OFF {
  BOOLEAN InterruptsEnabled;
  UINT64  Cr0;
};

WRITE_PROTECT_OFF
BeginPagingWrite (VOID)
{
  WRITE_PROTECT_OFF Saved;

  Saved.InterruptsEnabled = PlatformSaveAndDisableInterrupts ();
  Saved.Cr0               = PlatformReadCr0 ();
  PlatformWriteCr0 (Saved.Cr0 & ~CR0_WP);
  return Saved;
}

VOID
EndPagingWrite (IN WRITE_PROTECT_OFF Saved)
{
  PlatformWriteCr0 (Saved.Cr0);
  PlatformSetInterruptState (Saved.InterruptsEnabled);
}

UINT64
AllocateTablePage (IN UINT64 MaxAddress)
{
  EFI_PHYSICAL_ADDRESS Page;

  Page = MaxAddress;
  if (EFI_ERROR (gTestBootServices->AllocatePages (AllocateMaxAddress, EfiBootServicesData, 1, &Page))) {
    return 0;
  }

  return Page;
}

UINT64
Level2Table (VOID)
{
  UINT64 Level4 = PlatformReadCr3 () & CR3_TABLE_ADDRESS_MASK;
  UINT64 Level3 = PlatformPhysicalRead64 (Level4) & PAGE_ENTRY_FRAME_MASK;
  return PlatformPhysicalRead64 (Level3) & PAGE_ENTRY_FRAME_MASK;
}

UINT64
PageZeroEntryAddress (VOID)
{
  return PlatformPhysicalRead64 (Level2Table ()) & PAGE_ENTRY_FRAME_MASK;
}

//
// A table of 512 leaves that map what one large leaf mapped, with its
// attributes. A large leaf keeps its PAT bit in bit 12, a 4 KiB leaf in
// bit 7 (LeavesAre4K), where a large leaf has its page-size bit.
//
VOID
FillSplitTable (IN UINT64 Table, IN UINT64 LargeEntry, IN UINT64 Step, IN BOOLEAN LeavesAre4K)
{
  UINT64 Flags = LargeEntry & (0xFFFULL | PAGE_ENTRY_XD);
  UINT64 Base  = LargeEntry & PAGE_ENTRY_FRAME_MASK & ~(Step * PAGE_TABLE_ENTRY_COUNT - 1);

  if (LeavesAre4K) {
    Flags &= ~PAGE_ENTRY_PS;
    if ((LargeEntry & PAGE_ENTRY_LARGE_PAT) != 0) {
      Flags |= PAGE_ENTRY_PAT;
    }
  } else {
    Flags |= LargeEntry & PAGE_ENTRY_LARGE_PAT;
  }

  for (UINT64 Index = 0; Index < PAGE_TABLE_ENTRY_COUNT; Index++) {
    PlatformPhysicalWrite64 (Table + Index * 8, (Base + Index * Step) | Flags);
  }
}

//
// Replaces the large leaf at EntryAddress by a table of smaller leaves that
// map the same memory, in a page below MaxAddress. Returns the new table, or
// 0 when there is no page for it.
//
UINT64
SplitLeaf (IN UINT64 EntryAddress, IN UINT64 LargeEntry, IN UINT64 Step, IN BOOLEAN LeavesAre4K, IN UINT64 MaxAddress)
{
  UINT64 Table = AllocateTablePage (MaxAddress);

  if (Table == 0) {
    return 0;
  }

  FillSplitTable (Table, LargeEntry, Step, LeavesAre4K);
  WRITE_PROTECT_OFF Saved = BeginPagingWrite ();
  PlatformPhysicalWrite64 (EntryAddress, Table | (LargeEntry & TABLE_ENTRY_FLAGS));
  PlatformInvalidatePage (0);
  EndPagingWrite (Saved);
  return Table;
}

}  // namespace

extern "C" BOOLEAN
PreparePageZero (IN BOOLEAN MakeLevel1ReadOnly, OUT PAGE_ZERO_LAYOUT *Layout)
{
  UINT64 Level4 = PlatformReadCr3 () & CR3_TABLE_ADDRESS_MASK;
  UINT64 Level3 = PlatformPhysicalRead64 (Level4) & PAGE_ENTRY_FRAME_MASK;
  UINT64 Level3Entry;
  UINT64 Level2Entry;
  UINT64 Level2;
  UINT64 Level1;

  *Layout     = PAGE_ZERO_LAYOUT{};
  Level3Entry = PlatformPhysicalRead64 (Level3);
  if ((Level3Entry & PAGE_ENTRY_PS) != 0) {
    if (SplitLeaf (Level3, Level3Entry, PAGE_SIZE_2M, FALSE, 0xFFFFFFFF) == 0) {
      return FALSE;
    }

    Layout->Split1G = TRUE;
  }

  Level2      = Level2Table ();
  Level2Entry = PlatformPhysicalRead64 (Level2);
  if ((Level2Entry & PAGE_ENTRY_PS) != 0) {
    Level1 = SplitLeaf (Level2, Level2Entry, PAGE_SIZE_4K, TRUE, LEVEL1_TABLE_MAX_ADDRESS);
    if (Level1 == 0) {
      return FALSE;
    }

    Layout->Split2M = TRUE;
  } else {
    Level1 = Level2Entry & PAGE_ENTRY_FRAME_MASK;
  }

  Layout->Level1Table = Level1;

  //
  // Closed: not present, not writable, no reference counted.
  //
  WRITE_PROTECT_OFF Saved = BeginPagingWrite ();
  UINT64            Entry = PlatformPhysicalRead64 (Level1);
  PlatformPhysicalWrite64 (Level1, Entry & ~(PAGE_ZERO_COUNT_MASK | PAGE_ENTRY_P | PAGE_ENTRY_RW));
  PlatformInvalidatePage (0);
  if (MakeLevel1ReadOnly && (Level1 <= LEVEL1_TABLE_MAX_ADDRESS)) {
    UINT64 Own = Level1 + (Level1 / PAGE_SIZE_4K) * 8;
    PlatformPhysicalWrite64 (Own, PlatformPhysicalRead64 (Own) & ~PAGE_ENTRY_RW);
    PlatformInvalidatePage (Level1);
    Layout->Level1ReadOnly = TRUE;
  }

  EndPagingWrite (Saved);
  return !MakeLevel1ReadOnly || Layout->Level1ReadOnly;
}

extern "C" UINT64
ReadPageZeroEntry (VOID)
{
  return PlatformPhysicalRead64 (PageZeroEntryAddress ());
}

extern "C" VOID
TestTakePageZero (VOID)
{
  UINT64 Address = PageZeroEntryAddress ();
  UINT64 Old;
  UINT64 New;

  WRITE_PROTECT_OFF Saved = BeginPagingWrite ();
  do {
    Old = PlatformPhysicalRead64 (Address);
    New = (Old + PAGE_ZERO_COUNT_ONE) | PAGE_ENTRY_P | PAGE_ENTRY_RW;
  } while (PlatformCompareExchange64 (Address, Old, New) != Old);

  PlatformInvalidatePage (0);
  EndPagingWrite (Saved);
}

extern "C" VOID
TestDropPageZero (VOID)
{
  UINT64 Address = PageZeroEntryAddress ();
  UINT64 Old;
  UINT64 New;

  WRITE_PROTECT_OFF Saved = BeginPagingWrite ();
  do {
    Old = PlatformPhysicalRead64 (Address);
    New = Old - PAGE_ZERO_COUNT_ONE;
    if ((New & PAGE_ZERO_COUNT_MASK) == 0) {
      New &= ~(PAGE_ENTRY_P | PAGE_ENTRY_RW);
    }
  } while (PlatformCompareExchange64 (Address, Old, New) != Old);

  PlatformInvalidatePage (0);
  EndPagingWrite (Saved);
}

extern "C" VOID
TestClearPageZeroAccessed (VOID)
{
  UINT64 Address = PageZeroEntryAddress ();
  UINT64 Old;

  WRITE_PROTECT_OFF Saved = BeginPagingWrite ();
  do {
    Old = PlatformPhysicalRead64 (Address);
  } while (PlatformCompareExchange64 (Address, Old, Old & ~PAGE_ENTRY_A) != Old);

  //
  // A cached translation would let the next use go without a walk, and so
  // without setting the bit again.
  //
  PlatformInvalidatePage (0);
  EndPagingWrite (Saved);
}
