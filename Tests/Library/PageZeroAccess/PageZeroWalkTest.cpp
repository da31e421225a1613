// The walk from CR3 to the page-zero entry: layouts where it ends without
// an entry, layouts it must see through (CR3 flags, 5-level paging), and
// page tables the firmware mapped read-only.
#include "PageZeroFixture.h"

#include <string>

namespace test {
namespace {

using sim::PageZeroMapping;

struct NoEntryLayout {
  const char *name;
  sim::PageTableOptions options;
  bool mapped; // a large page maps address 0; else an upper entry is not present
  friend void PrintTo(const NoEntryLayout &c, std::ostream *out) { *out << c.name; }
};

class PageZeroWithoutEntry : public PageZeroFixture,
                             public ::testing::TestWithParam<NoEntryLayout> {};

// More takes than the count can hold and more drops than were taken: a
// guard that counted anywhere would break or carry.
TEST_P(PageZeroWithoutEntry, WritesAndFlushesNothingHoweverOften) {
  Build(GetParam().options);
  const std::vector<uint8_t> before = Tables();

  // No count is kept. Under a large page every take lets its caller use
  // page 0 and drop; with nothing mapped at address 0 none does.
  for (int i = 0; i < 2100; ++i)
    ASSERT_EQ(TryEnablePageZeroAccess(), GetParam().mapped);
  EnablePageZeroAccess();
  for (int i = 0; i < 2200; ++i)
    DisablePageZeroAccess();

  EXPECT_EQ(Tables(), before);
  EXPECT_EQ(DriverStores(), 0u);
  EXPECT_TRUE(cpu_.Events().empty());
}

// Every not-present layout keeps the address of the next table in the
// entry, so a walk that ignores the present bit finds a page-zero entry.
const NoEntryLayout kNoEntryLayouts[] = {
    {"Page2M", {.mapping = PageZeroMapping::Page2M}, true},
    {"Page1G", {.mapping = PageZeroMapping::Page1G}, true},
    {"Page2MFiveLevel", {.mapping = PageZeroMapping::Page2M, .fiveLevel = true}, true},
    {"Page1GFiveLevel", {.mapping = PageZeroMapping::Page1G, .fiveLevel = true}, true},
    {"Level4NotPresent", {.notPresentLevel = 4}, false},
    {"Level3NotPresent", {.notPresentLevel = 3}, false},
    {"Level2NotPresent", {.notPresentLevel = 2}, false},
    {"Level5NotPresent", {.fiveLevel = true, .notPresentLevel = 5}, false},
    {"Level2NotPresentFiveLevel", {.fiveLevel = true, .notPresentLevel = 2}, false},
    {"Level3NotPresentAbove2M", {.mapping = PageZeroMapping::Page2M, .notPresentLevel = 3}, false},
};

INSTANTIATE_TEST_SUITE_P(Walk, PageZeroWithoutEntry, ::testing::ValuesIn(kNoEntryLayouts),
                         [](const auto &info) { return std::string(info.param.name); });

struct EntryLayout {
  const char *name;
  bool fiveLevel;
  uint64_t cr3LowBits;
  friend void PrintTo(const EntryLayout &c, std::ostream *out) { *out << c.name; }
};

class PageZeroWalk : public PageZeroFixture, public ::testing::TestWithParam<EntryLayout> {};

TEST_P(PageZeroWalk, ReachesLevelOneEntryAndNothingElse) {
  const EntryLayout &layout = GetParam();
  Build({.fiveLevel = layout.fiveLevel, .cr3LowBits = layout.cr3LowBits});
  std::vector<uint8_t> opened = Tables();
  const uint64_t offset = *tables_.pageZeroEntry - tables_.base;
  const uint64_t openEntry = Count(1) | kOpen;
  for (int byte = 0; byte < 8; ++byte)
    opened[offset + byte] = uint8_t(openEntry >> (8 * byte));
  const std::vector<uint8_t> closed = Tables();

  EnablePageZeroAccess();
  EXPECT_EQ(Tables(), opened);
  DisablePageZeroAccess();
  EXPECT_EQ(Tables(), closed);
  EXPECT_EQ(cpu_.Flushes(), (std::vector<uint64_t>{0, 0}));
}

const EntryLayout kEntryLayouts[] = {
    {"FourLevel", false, 0},
    {"Cr3CacheFlags", false, CR3_PWT | CR3_PCD},
    {"Cr3ProcessContextId", false, CR3_PCID_MASK},
    {"FiveLevel", true, 0},
    {"FiveLevelCr3ProcessContextId", true, 0x5A5},
};

INSTANTIATE_TEST_SUITE_P(Walk, PageZeroWalk, ::testing::ValuesIn(kEntryLayouts),
                         [](const auto &info) { return std::string(info.param.name); });

class PageZeroWriteProtected : public PageZeroFixture,
                               public ::testing::TestWithParam<std::tuple<bool, bool>> {};

// Firmware that maps its page tables read-only runs with CR0.WP set; the
// model refuses any write there while WP is set and records the breach.
// Firmware with shadow stacks sets CR4.CET too, and then clearing CR0.WP
// faults: CET must be off for the window and come back with WP.
TEST_P(PageZeroWriteProtected, ExchangeLandsAndProcessorStateIsRestored) {
  Build({.readOnlyTables = true});
  const auto [interruptsEnabled, cet] = GetParam();
  cpu_.SetInterruptsEnabled(interruptsEnabled);
  if (cet)
    cpu_.SetCr4(cpu_.Cr4() | CR4_CET);
  const uint64_t cr0 = cpu_.Cr0();
  const uint64_t cr4 = cpu_.Cr4();
  ASSERT_NE(cr0 & CR0_WP, 0u);
  uint64_t cr0AtExchange = 0;
  uint64_t cr4AtExchange = 0;
  bool interruptsAtExchange = true;
  cpu_.BeforeEveryExchange([&] {
    cr0AtExchange = cpu_.Cr0();
    cr4AtExchange = cpu_.Cr4();
    interruptsAtExchange = cpu_.InterruptsEnabled();
  });

  EnablePageZeroAccess();
  EXPECT_EQ(Entry(), Count(1) | kOpen);
  EXPECT_EQ(cr0AtExchange, cr0 & ~CR0_WP);
  EXPECT_EQ(cr4AtExchange, cr4 & ~CR4_CET);
  EXPECT_FALSE(interruptsAtExchange);
  EXPECT_EQ(cpu_.Cr0(), cr0);
  EXPECT_EQ(cpu_.Cr4(), cr4);
  EXPECT_EQ(cpu_.InterruptsEnabled(), interruptsEnabled);

  DisablePageZeroAccess();
  EXPECT_EQ(Entry(), Count(0));
  EXPECT_EQ(cpu_.Cr0(), cr0);
  EXPECT_EQ(cpu_.Cr4(), cr4);
  EXPECT_EQ(cpu_.InterruptsEnabled(), interruptsEnabled);
  EXPECT_EQ(cpu_.Flushes(), (std::vector<uint64_t>{0, 0}));
  EXPECT_THAT(Breaches().Unexpected(), ::testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Walk, PageZeroWriteProtected,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto &info) {
                           return std::string(std::get<0>(info.param) ? "InterruptsEnabled"
                                                                      : "InterruptsDisabled") +
                                  (std::get<1>(info.param) ? "Cet" : "NoCet");
                         });

} // namespace
} // namespace test
