/** @file
  Opens and closes physical page 0 by a reference count kept in bits 52-62
  of the level-1 entry that maps linear address 0. Every user of the same
  page tables shares that count, so takes and drops from different modules
  nest without a shared variable. The guard keeps no state of its own and
  changes the entry only by a locked compare-exchange against the value it
  has just read, so it is safe against other processors, against handlers
  that interrupt it, and against the processor setting the accessed and
  dirty bits.
**/
#include <IndustryStandard/Paging.h>
#include <Library/PageZeroAccessLib.h>
#include <Platform/Platform.h>

//
// Highest paging level whose entries may carry the page-size bit: a level-3
// entry can map a 1 GiB page and a level-2 entry a 2 MiB page. At levels 5
// and 4 the bit is reserved.
//
#define LARGE_PAGE_TOP_LEVEL 3

//
// What the walk to page 0 found.
//
typedef enum {
  PageZeroEntryFound,  // a 4 KiB page maps address 0: its entry holds the count
  PageZeroLargePage,   // a large page maps address 0: mapped, but no count is kept
  PageZeroUnmapped     // an upper entry is not present: address 0 is not mapped at all
} PAGE_ZERO_WALK;

/**
  Walks the page tables named by CR3 to the level-1 entry that maps linear
  address 0. The firmware identity-maps its page tables, so each table is
  read at its physical address.

  @param[out] EntryAddress  Physical address of the page-zero entry, set
                            when the walk returns PageZeroEntryFound.
**/
static PAGE_ZERO_WALK
LocatePageZeroEntry (OUT UINT64 *EntryAddress)
{
  UINT64 Table;
  UINT64 Entry;
  UINT32 Level;

  //
  // CR3's low twelve bits hold a process-context identifier or cache flags,
  // not address bits.
  //
  Table = PlatformReadCr3 () & CR3_TABLE_ADDRESS_MASK;
  Level = ((PlatformReadCr4 () & CR4_LA57) != 0) ? 5 : 4;

  for (; Level > 1; Level--) {
    //
    // Linear address 0 selects entry 0 of every table.
    //
    Entry = PlatformPhysicalRead64 (Table);
    if ((Entry & PAGE_ENTRY_P) == 0) {
      //
      // The processor ignores every other bit of a non-present entry, so
      // its address field names no table that can be trusted.
      //
      return PageZeroUnmapped;
    }

    if ((Level <= LARGE_PAGE_TOP_LEVEL) && ((Entry & PAGE_ENTRY_PS) != 0)) {
      return PageZeroLargePage;
    }

    Table = Entry & PAGE_ENTRY_FRAME_MASK;
  }

  *EntryAddress = Table;
  return PageZeroEntryFound;
}

/**
  Stores NewValue in the page-zero entry if it still holds OldValue.

  Firmware may map its page tables read-only and set CR0.WP, which makes
  supervisor writes honour that. The platform then lifts the write
  protection for the locked exchange alone, with interrupts masked so that
  no handler runs while CR0.WP is clear, and with CR4.CET cleared for as
  long, since CR0.WP cannot be cleared while control-flow enforcement is
  on; CR0, CR4 and the interrupt flag are put back at once.

  @retval TRUE   The entry held OldValue and now holds NewValue.
  @retval FALSE  Somebody changed the entry since it was read.
**/
static BOOLEAN
ExchangePageZeroEntry (IN UINT64 EntryAddress, IN UINT64 OldValue, IN UINT64 NewValue)
{
  UINT64 Found;

  if ((PlatformReadCr0 () & CR0_WP) == 0) {
    Found = PlatformCompareExchange64 (EntryAddress, OldValue, NewValue);
  } else {
    Found = PlatformCompareExchange64WriteProtected (EntryAddress, OldValue, NewValue);
  }

  return (BOOLEAN) (Found == OldValue);
}

//
// The bits that hold the count. With protection keys on, bits 59-62 select
// the page's key: a count carried into them would change who may reach
// page 0, so the count is full seven bits earlier.
//
static UINT64
PageZeroCountMask (VOID)
{
  if ((PlatformReadCr4 () & (CR4_PKE | CR4_PKS)) != 0) {
    return PAGE_ZERO_KEYED_COUNT_MASK;
  }

  return PAGE_ZERO_COUNT_MASK;
}

BOOLEAN
TryEnablePageZeroAccess (VOID)
{
  UINT64 EntryAddress;
  UINT64 CountMask;
  UINT64 OldValue;
  UINT64 NewValue;

  switch (LocatePageZeroEntry (&EntryAddress)) {
  case PageZeroLargePage:
    return TRUE;
  case PageZeroUnmapped:
    return FALSE;
  default:
    break;
  }

  CountMask = PageZeroCountMask ();
  do {
    OldValue = PlatformPhysicalRead64 (EntryAddress);
    if ((OldValue & CountMask) == CountMask) {
      //
      // More takes than the count field can hold: a caller's bug. Should a
      // debugger resume past the break, the entry is left as it is rather
      // than carried into bit 63 or the protection key, and the caller
      // learns that it holds nothing to drop.
      //
      PlatformBreakpoint ();
      return FALSE;
    }

    //
    // Every take sets P and R/W, which repairs an entry that someone closed
    // while references were still held. The count is below its maximum, so
    // the addition stays inside the count's bits.
    //
    NewValue = (OldValue + PAGE_ZERO_COUNT_ONE) | PAGE_ENTRY_P | PAGE_ENTRY_RW;
  } while (!ExchangePageZeroEntry (EntryAddress, OldValue, NewValue));

  //
  // The processor may still hold the not-present translation of page 0.
  //
  PlatformInvalidatePage (0);
  return TRUE;
}

VOID
EnablePageZeroAccess (VOID)
{
  (VOID) TryEnablePageZeroAccess ();
}

VOID
DisablePageZeroAccess (VOID)
{
  UINT64 EntryAddress;
  UINT64 CountMask;
  UINT64 OldValue;
  UINT64 NewValue;

  if (LocatePageZeroEntry (&EntryAddress) != PageZeroEntryFound) {
    return;
  }

  CountMask = PageZeroCountMask ();
  do {
    OldValue = PlatformPhysicalRead64 (EntryAddress);
    if ((OldValue & CountMask) == 0) {
      //
      // A drop with no reference held: a caller's bug. Should a debugger
      // resume past the break, the entry is left as it is rather than
      // borrowed through the bits above the count.
      //
      PlatformBreakpoint ();
      return;
    }

    NewValue = OldValue - PAGE_ZERO_COUNT_ONE;
    if ((NewValue & CountMask) == 0) {
      //
      // The last reference closes the page whatever P and R/W held before
      // the first take.
      //
      NewValue &= ~(PAGE_ENTRY_P | PAGE_ENTRY_RW);
    }
  } while (!ExchangePageZeroEntry (EntryAddress, OldValue, NewValue));

  //
  // Drop the cached translation so the next access sees the new entry.
  //
  PlatformInvalidatePage (0);
}
