// Page tables laid out in simulated physical memory the way firmware builds
// them: low memory identity-mapped, with linear address 0 mapped by a 4 KiB,
// 2 MiB or 1 GiB page, under 4-level or 5-level paging. Also a walk of the
// tables as the processor makes it, for the MMU check of page 0, and the
// accessed and dirty bits the processor sets on the way.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "Simulator/Memory/PhysicalMemory.h"

namespace sim {

enum class PageZeroMapping { Page4K, Page2M, Page1G };

struct PageTableOptions {
  PageZeroMapping mapping = PageZeroMapping::Page4K;
  // The level-1 entry of page 0 as the firmware left it (4 KiB mapping
  // only): frame 0, count 0, not present and not writable by default.
  uint64_t pageZeroEntry = 0;
  bool fiveLevel = false; // CR4.LA57: the walk starts at a level-5 table
  // Level (2 to 5) whose entry 0 is not present but still holds the address
  // of the next table; 0 for none.
  unsigned notPresentLevel = 0;
  uint64_t cr3LowBits = 0; // PCID or PWT/PCD in CR3 bits 0-11
  // The tables' pages are mapped read-only; firmware that does this runs
  // with CR0.WP set.
  bool readOnlyTables = false;
  uint64_t base = 0x200000; // tables are laid out from here, one page each
};

struct PageTables {
  uint64_t cr3 = 0;
  bool fiveLevel = false;
  bool readOnly = false;
  uint64_t base = 0; // the tables occupy [base, base + size)
  uint64_t size = 0;
  // Physical address of each level's table on the path of address 0 (index
  // = level, 1 to 5); 0 where the layout has none.
  std::array<uint64_t, 6> table{};
  // Physical address of the level-1 entry that maps page 0, when a 4 KiB
  // page maps it.
  std::optional<uint64_t> pageZeroEntry;
};

PageTables BuildPageTables(PhysicalMemory &memory, const PageTableOptions &options = {});

// The translation of one linear address as the processor walks it.
struct PageWalk {
  bool present = false;   // every entry on the path is present
  bool writable = false;  // every entry on the path has R/W set
  unsigned leafLevel = 0; // level of the entry that maps the page (1, 2 or 3); 0 if not present
  uint64_t leafEntry = 0; // physical address of that entry
  // Physical address of each entry read, top level first: the first
  // tableEntries are present and led to a next table; then comes the leaf
  // or the entry found not present, if the walk got that far. lastLevel is
  // the level of the last entry read.
  std::array<uint64_t, 5> entries{};
  unsigned entryCount = 0;
  unsigned tableEntries = 0;
  unsigned lastLevel = 0;
};

PageWalk WalkPageTables(const PhysicalMemory &memory, uint64_t cr3, bool fiveLevel,
                        uint64_t linearAddress);

// One data access by a supervisor as the processor makes it with paging on:
// the walk, the page fault (a not-present entry, or a write to a read-only
// page with CR0.WP set), and the bits the processor sets in the entries by
// a locked update of its own. Every present entry that led to a next table
// gets the accessed bit, as the walk passes it, fault or not; the leaf gets
// the accessed bit, and on a write the dirty bit, only when the access is
// carried out. A not-present entry gets nothing. Returns whether the access
// faults.
bool TranslateAccess(PhysicalMemory &memory, uint64_t cr0, uint64_t cr3, bool fiveLevel,
                     uint64_t linearAddress, bool write);

} // namespace sim
