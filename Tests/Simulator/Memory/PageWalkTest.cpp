// The bits the processor sets in the entries it walks for one access of
// page 0: accessed in every present entry on the path, dirty in the leaf on
// a write it carries out, nothing in an entry that is not present, nothing
// in the leaf of an access that faults, and no other bit of any entry.
#include <array>
#include <string>

#include <gtest/gtest.h>

#include <IndustryStandard/Paging.h>
#include <Library/PageZeroAccessLib.h>

#include "Simulator/Memory/PageTables.h"
#include "Simulator/Memory/PhysicalMemory.h"

namespace test {
using namespace sim;
namespace {

constexpr uint64_t kA = PAGE_ENTRY_A;
constexpr uint64_t kAD = PAGE_ENTRY_A | PAGE_ENTRY_D;
constexpr uint64_t kOpenWithCount = 3 * PAGE_ZERO_COUNT_ONE | PAGE_ENTRY_P | PAGE_ENTRY_RW;
constexpr uint64_t kReadOnlyWithCount = 3 * PAGE_ZERO_COUNT_ONE | PAGE_ENTRY_P;

struct Case {
  std::string name;
  PageTableOptions options;
  bool write;
  bool writeProtect; // CR0.WP
  bool faults;
  std::array<uint64_t, 6> set; // bits expected to appear in entry 0 of each level's table
};

void PrintTo(const Case &c, std::ostream *out) {
  *out << c.name;
}

class PageWalkBits : public ::testing::TestWithParam<Case> {};

TEST_P(PageWalkBits, AreThoseTheProcessorSets) {
  const Case &c = GetParam();
  PhysicalMemory memory;
  const PageTables tables = BuildPageTables(memory, c.options);
  std::array<uint64_t, 6> before{};
  for (unsigned level = 1; level <= 5; ++level) {
    if (tables.table[level] != 0)
      before[level] = memory.Read64(tables.table[level]);
  }
  const uint64_t cr0 = CR0_PG | (c.writeProtect ? CR0_WP : 0);
  // The same access again finds the bits set and changes nothing more.
  for (const char *pass : {"first", "again"}) {
    EXPECT_EQ(TranslateAccess(memory, cr0, tables.cr3, tables.fiveLevel, 0x10, c.write), c.faults)
        << pass;
    for (unsigned level = 1; level <= 5; ++level) {
      if (tables.table[level] != 0) {
        EXPECT_EQ(memory.Read64(tables.table[level]), before[level] | c.set[level])
            << pass << ", level " << level;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Walks, PageWalkBits,
    ::testing::Values(Case{"ReadThrough4KiB",
                           {.pageZeroEntry = kOpenWithCount},
                           false,
                           false,
                           false,
                           {0, kA, kA, kA, kA, 0}},
                      Case{"WriteThrough4KiB",
                           {.pageZeroEntry = kOpenWithCount},
                           true,
                           false,
                           false,
                           {0, kAD, kA, kA, kA, 0}},
                      Case{"WriteThrough4KiBFiveLevel",
                           {.pageZeroEntry = kOpenWithCount, .fiveLevel = true},
                           true,
                           false,
                           false,
                           {0, kAD, kA, kA, kA, kA}},
                      Case{"WriteThrough2MiB",
                           {.mapping = PageZeroMapping::Page2M},
                           true,
                           false,
                           false,
                           {0, 0, kAD, kA, kA, 0}},
                      Case{"ReadThrough1GiB",
                           {.mapping = PageZeroMapping::Page1G},
                           false,
                           false,
                           false,
                           {0, 0, 0, kA, kA, 0}},
                      // The leaf is not present: the entries above it led to it and are
                      // marked; it is not.
                      Case{"ReadOfAClosedPage",
                           {.pageZeroEntry = 3 * PAGE_ZERO_COUNT_ONE},
                           false,
                           false,
                           true,
                           {0, 0, kA, kA, kA, 0}},
                      Case{"WriteBelowANotPresentLevel3Entry",
                           {.pageZeroEntry = kOpenWithCount, .notPresentLevel = 3},
                           true,
                           false,
                           true,
                           {0, 0, 0, 0, kA, 0}},
                      // A write to a read-only page: carried out without CR0.WP, a fault
                      // that leaves the leaf alone with it.
                      Case{"WriteToAReadOnlyPage",
                           {.pageZeroEntry = kReadOnlyWithCount},
                           true,
                           false,
                           false,
                           {0, kAD, kA, kA, kA, 0}},
                      Case{"WriteToAReadOnlyPageWithWriteProtect",
                           {.pageZeroEntry = kReadOnlyWithCount},
                           true,
                           true,
                           true,
                           {0, 0, kA, kA, kA, 0}}),
    [](const auto &info) { return info.param.name; });

} // namespace
} // namespace test
