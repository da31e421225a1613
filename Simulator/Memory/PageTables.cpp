/*
 * Builds x86-64 page tables in simulated memory that map low memory to itself, with page 0 mapped
 * as the options ask, and walks such tables as the processor does. BuildPageTables checks its
 * options before it writes anything and aborts on a bad one; it then links the levels, fills them,
 * and sets the entry for address 0. WalkPageTables only reads, and TranslateAccess adds the
 * accessed and dirty bits to what the walk found.
 */
#include "Simulator/Memory/PageTables.h"

#include <IndustryStandard/Paging.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sim {

namespace {

// Also used for 4 KiB leaves, since the page-size bit has another meaning at level 1.
constexpr uint64_t kTableFlags = PAGE_ENTRY_P | PAGE_ENTRY_RW;
constexpr uint64_t kLargeFlags = PAGE_ENTRY_P | PAGE_ENTRY_RW | PAGE_ENTRY_PS;

[[noreturn]] void Fail(const char *what) {
  std::fprintf(stderr, "page-table builder: %s\n", what);
  std::abort();
}

// Entries 1 to 511, written in one piece: a fuzzer builds tables for every
// input, and 511 checked stores cost more than the rest of a short input.
void FillTable(PhysicalMemory &memory, uint64_t table, uint64_t pageSize, uint64_t flags) {
  std::array<uint8_t, 8 * (PAGE_TABLE_ENTRY_COUNT - 1)> entries;
  for (uint64_t i = 1; i < PAGE_TABLE_ENTRY_COUNT; ++i) {
    // With 2 MiB pages, entry 3 holds 0x600000 plus the flags. The multiplication binds before the
    // OR.
    const uint64_t entry = i * pageSize | flags;
    std::memcpy(entries.data() + 8 * (i - 1), &entry, sizeof entry);
  }
  // Starts at entry 1: entry 0 is either the link to the next table, already written, or the
  // mapping of address 0, written later.
  memory.WriteBytes(table + 8, entries);
}

unsigned IndexAt(uint64_t linearAddress, unsigned level) {
  // Each level takes nine bits, from bit 12 at level 1, bit 21 at level 2 and so on: 0x200000 has
  // index 1 at level 2 and 0 at level 1.
  return (linearAddress >> (12 + 9 * (level - 1))) & (PAGE_TABLE_ENTRY_COUNT - 1);
}

} // namespace

PageTables BuildPageTables(PhysicalMemory &memory, const PageTableOptions &options) {
  const unsigned top = options.fiveLevel ? 5 : 4;
  // The level whose entry 0 maps address 0 itself; no table is built below it.
  const unsigned bottom = options.mapping == PageZeroMapping::Page4K   ? 1
                          : options.mapping == PageZeroMapping::Page2M ? 2
                                                                       : 3;
  if (options.notPresentLevel != 0 &&
      (options.notPresentLevel < 2 || options.notPresentLevel > top))
    Fail("the not-present level must be an upper level of the layout");
  if (options.notPresentLevel != 0 && options.notPresentLevel <= bottom && bottom > 1)
    Fail("the not-present level must lie above the large page");
  if (options.base % PAGE_TABLE_SIZE != 0 || options.cr3LowBits > CR3_PCID_MASK)
    Fail("tables must be page-aligned and CR3's extra bits within bits 0-11");

  PageTables tables;
  tables.fiveLevel = options.fiveLevel;
  tables.readOnly = options.readOnlyTables;
  tables.base = options.base;
  // Four levels down to 4 KiB pages take four tables; five levels down to a 1 GiB page take three.
  tables.size = (top - bottom + 1) * PAGE_TABLE_SIZE;
  if (!memory.Contains(tables.base, tables.size))
    Fail("the tables do not fit in memory");
  memory.Fill(tables.base, tables.size, 0);

  uint64_t next = options.base;
  // The top table lies at the base and each lower one follows directly. Since bottom is at least
  // 1, the unsigned counter ends the loop at 0 at the latest.
  for (unsigned level = top; level >= bottom; --level) {
    tables.table[level] = next;
    next += PAGE_TABLE_SIZE;
  }

  // Entry 0 of each upper table leads to the next table; the other entries
  // of levels 3 to 1 map the rest of low memory identity.
  for (unsigned level = top; level > bottom; --level) {
    memory.Write64(tables.table[level], tables.table[level - 1] | kTableFlags);
  }
  if (tables.table[3] != 0)
    FillTable(memory, tables.table[3], PAGE_SIZE_1G, kLargeFlags);
  // A zero address means the layout has no table at this level.
  if (tables.table[2] != 0)
    FillTable(memory, tables.table[2], PAGE_SIZE_2M, kLargeFlags);
  if (tables.table[1] != 0)
    FillTable(memory, tables.table[1], PAGE_SIZE_4K, kTableFlags);

  switch (options.mapping) {
  case PageZeroMapping::Page4K:
    memory.Write64(tables.table[1], options.pageZeroEntry);
    tables.pageZeroEntry = tables.table[1];
    break;
  case PageZeroMapping::Page2M:
    // The physical address is 0, so the flags alone make the entry.
    memory.Write64(tables.table[2], kLargeFlags);
    break;
  case PageZeroMapping::Page1G:
    memory.Write64(tables.table[3], kLargeFlags);
    break;
  }

  if (options.notPresentLevel != 0) {
    // A table's address is also that of its entry 0. Only the present bit is cleared, so the entry
    // keeps the address it leads to.
    const uint64_t entry = tables.table[options.notPresentLevel];
    memory.Write64(entry, memory.Read64(entry) & ~PAGE_ENTRY_P);
  }
  // Comes after the builder's own last write to the tables.
  if (options.readOnlyTables)
    memory.ReadOnly().Protect(tables.base, tables.size);

  tables.cr3 = tables.table[top] | options.cr3LowBits;
  return tables;
}

PageWalk WalkPageTables(const PhysicalMemory &memory, uint64_t cr3, bool fiveLevel,
                        uint64_t linearAddress) {
  PageWalk walk;
  bool writable = true;
  uint64_t table = cr3 & CR3_TABLE_ADDRESS_MASK;
  for (unsigned level = fiveLevel ? 5 : 4; level >= 1; --level) {
    const uint64_t address = table + 8 * IndexAt(linearAddress, level);
    // A table address outside memory ends the walk as not present, and the entry is not listed.
    if (!memory.Contains(address, 8))
      return walk;
    walk.entries[walk.entryCount++] = address;
    walk.lastLevel = level;
    const uint64_t entry = memory.Read64(address);
    if ((entry & PAGE_ENTRY_P) == 0)
      return walk;
    // One read-only entry at any level makes the whole mapping read-only.
    writable = writable && (entry & PAGE_ENTRY_RW) != 0;
    // Level 1 always ends the walk; the page-size bit counts only at levels 2 and 3.
    if (level == 1 || (level <= 3 && (entry & PAGE_ENTRY_PS) != 0)) {
      walk.present = true;
      walk.writable = writable;
      walk.leafLevel = level;
      walk.leafEntry = address;
      return walk;
    }
    ++walk.tableEntries;
    table = entry & PAGE_ENTRY_FRAME_MASK;
  }
  return walk;
}

// Returns true when the access faults, not when it succeeds.
bool TranslateAccess(PhysicalMemory &memory, uint64_t cr0, uint64_t cr3, bool fiveLevel,
                     uint64_t linearAddress, bool write) {
  const PageWalk walk = WalkPageTables(memory, cr3, fiveLevel, linearAddress);
  // A supervisor write to a read-only page faults only with CR0.WP set.
  const bool faults = !walk.present || (write && !walk.writable && (cr0 & CR0_WP) != 0);
  const auto set = [&memory](uint64_t entry, uint64_t bits) {
    if ((memory.Read64(entry) & bits) != bits)
      memory.AtomicOr64(entry, bits);
  };
  // Upper entries the walk passed through are marked accessed even if the access then faults; the
  // leaf is marked only when it succeeds, and a write sets its dirty bit too.
  for (unsigned i = 0; i < walk.tableEntries; ++i)
    set(walk.entries[i], PAGE_ENTRY_A);
  if (!faults)
    set(walk.leafEntry, write ? PAGE_ENTRY_A | PAGE_ENTRY_D : PAGE_ENTRY_A);
  return faults;
}

} // namespace sim
