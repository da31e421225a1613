// The host backend carries out the driver's memory accesses as the
// processor would: page 0 translated through the simulated tables, writes
// to read-only tables refused under CR0.WP, every access logged in order.
// Installer tests rely on these rules to show the vector table is touched
// only while page 0 is open.
#include "PageZeroFixture.h"

#include <Platform/Platform.h>

namespace test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class HostMemory : public PageZeroFixture, public ::testing::Test {};

TEST_F(HostMemory, PageZeroFaultsWhileClosedAndNotWhileOpen) {
  BuildWithEntry(Count(0));
  memory_.Write32(0x20, 0xF000E987);

  EXPECT_EQ(PlatformPhysicalRead32(0x20), 0xFFFFFFFFu);
  PlatformPhysicalWrite16(0x22, 0x1234);
  EXPECT_EQ(memory_.Read32(0x20), 0xF000E987u);
  EXPECT_THAT(PageFaults(), ElementsAre(Fault{0x20, false}, Fault{0x22, true}));
  EXPECT_EQ(Breaches().Expect("page fault"), 2u);

  EnablePageZeroAccess();
  EXPECT_EQ(PlatformPhysicalRead32(0x20), 0xF000E987u);
  PlatformPhysicalWrite16(0x22, 0x1234);
  DisablePageZeroAccess();
  EXPECT_EQ(memory_.Read32(0x20), 0x1234E987u);
  EXPECT_THAT(PageFaults(), IsEmpty());

  PlatformPhysicalRead8(0xFFF);
  EXPECT_THAT(PageFaults(), ElementsAre(Fault{0xFFF, false}));
  PlatformPhysicalRead8(0x1000); // page 1 is always mapped
  EXPECT_EQ(PageFaults().size(), 1u);
  EXPECT_EQ(Breaches().Expect("CPU: 8-bit read of 0xff from memory 0xfff: page fault"), 1u);
}

// A supervisor write to a present, read-only page faults only with CR0.WP.
TEST_F(HostMemory, ReadOnlyPageZeroRefusesWritesUnderWriteProtect) {
  BuildWithEntry(PAGE_ENTRY_P);
  cpu_.SetCr0(cpu_.Cr0() | CR0_WP);
  PlatformPhysicalRead16(0);
  PlatformPhysicalWrite16(0, 0xAAAA);
  EXPECT_EQ(memory_.Read16(0), 0u);
  EXPECT_THAT(PageFaults(), ElementsAre(Fault{0, true}));

  cpu_.SetCr0(cpu_.Cr0() & ~CR0_WP);
  PlatformPhysicalWrite16(0, 0xAAAA);
  EXPECT_EQ(memory_.Read16(0), 0xAAAAu);
  EXPECT_EQ(PageFaults().size(), 1u);
  EXPECT_EQ(Breaches().Expect("16-bit write of 0xaaaa to memory 0x0: page fault"), 1u);
}

TEST_F(HostMemory, LargePageZeroNeverFaults) {
  Build({.mapping = sim::PageZeroMapping::Page2M});
  PlatformPhysicalWrite16(0, 0x55AA);
  EXPECT_EQ(PlatformPhysicalRead16(0), 0x55AAu);
  EXPECT_THAT(PageFaults(), IsEmpty());
}

// So a guard that forgets to lift CR0.WP fails its test.
TEST_F(HostMemory, ReadOnlyTablesRefuseStoresUnderWriteProtect) {
  Build({.pageZeroEntry = Count(0), .readOnlyTables = true});
  const uint64_t entry = *tables_.pageZeroEntry;

  EXPECT_EQ(PlatformCompareExchange64(entry, 0, Count(1) | kOpen), 0u);
  PlatformPhysicalWrite64(entry, kOpen);
  EXPECT_EQ(Entry(), 0u);
  EXPECT_EQ(Breaches().Unexpected().size(), 2u);
  EXPECT_EQ(Breaches().Expect("refused by CR0.WP"), 2u);

  cpu_.SetInterruptsEnabled(false);
  PlatformWriteCr0(cpu_.Cr0() & ~CR0_WP);
  EXPECT_EQ(PlatformCompareExchange64(entry, 0, kOpen), 0u);
  EXPECT_EQ(Entry(), kOpen);
  EXPECT_THAT(Breaches().Unexpected(), IsEmpty());
}

TEST_F(HostMemory, ClearingWriteProtectWithInterruptsEnabledIsABreach) {
  Build({.readOnlyTables = true});
  PlatformWriteCr0(cpu_.Cr0() & ~CR0_WP);
  EXPECT_EQ(Breaches().Unexpected().size(), 1u);
  EXPECT_EQ(Breaches().Expect("CR0.WP cleared with interrupts enabled"), 1u);
}

TEST_F(HostMemory, LogsDriverAccessesInOrder) {
  Build({.mapping = sim::PageZeroMapping::Page2M});
  memory_.Write16(0x80, 0xBEEF);

  PlatformPhysicalWrite16(0x22, 0xE000);
  PlatformPhysicalWrite16(0x20, 0x0004);
  PlatformPhysicalRead16(0x80);
  PlatformPhysicalWrite8(0x1000, 0x7);

  EXPECT_THAT(memory_.DriverAccesses().Entries(),
              ElementsAre(sim::MemoryWrite(16, 0x22, 0xE000), sim::MemoryWrite(16, 0x20, 0x0004),
                          sim::MemoryRead(16, 0x80, 0xBEEF), sim::MemoryWrite(8, 0x1000, 0x7)));
  EXPECT_THAT(memory_.DriverAccesses().Within(0x20, 4, sim::MemoryAccessKind::Write),
              ElementsAre(sim::MemoryWrite(16, 0x22, 0xE000), sim::MemoryWrite(16, 0x20, 0x0004)));
  memory_.DriverAccesses().Clear();
  EXPECT_THAT(memory_.DriverAccesses().Entries(), IsEmpty());
}

// The hook plays another processor: once, or before every exchange, never
// before the exchanges it makes itself.
TEST_F(HostMemory, ExchangeHookRunsOnceOrEveryTimeButNotInsideItself) {
  BuildWithEntry(Count(0));
  int runs = 0;
  cpu_.BeforeEveryExchange([&] {
    ++runs;
    PlatformCompareExchange64(0x300000, 0, 0);
  });
  PlatformCompareExchange64(0x300000, 0, 0);
  PlatformCompareExchange64(0x300000, 0, 0);
  EXPECT_EQ(runs, 2);

  cpu_.BeforeNextExchange([&] { ++runs; });
  PlatformCompareExchange64(0x300000, 0, 0);
  PlatformCompareExchange64(0x300000, 0, 0);
  EXPECT_EQ(runs, 3);
}

} // namespace
} // namespace test
