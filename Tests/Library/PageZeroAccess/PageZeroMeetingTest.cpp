// Updates that meet: another take or drop, or the processor setting the
// accessed or dirty bit, lands between the guard's plain load and its
// locked exchange. The CPU model's exchange hook places it there exactly;
// the stress test lets real host threads collide.
#include "PageZeroFixture.h"

#include <atomic>
#include <string>
#include <thread>

namespace test {
namespace {

class PageZeroMeeting : public PageZeroFixture, public ::testing::Test {};

TEST_F(PageZeroMeeting, TwoTakesAtZeroEndAtTwo) {
  BuildWithEntry(Count(0));
  cpu_.BeforeNextExchange([] { EnablePageZeroAccess(); });

  EnablePageZeroAccess();

  EXPECT_EQ(Entry(), Count(2) | kOpen);
  EXPECT_EQ(cpu_.Flushes().size(), 2u);
}

TEST_F(PageZeroMeeting, TakeMeetingDropAtOneEndsOpenAtOne) {
  BuildWithEntry(Count(1) | kOpen);
  cpu_.BeforeNextExchange([] { DisablePageZeroAccess(); });

  EnablePageZeroAccess();

  EXPECT_EQ(Entry(), Count(1) | kOpen);
  EXPECT_EQ(cpu_.Flushes().size(), 2u);
}

TEST_F(PageZeroMeeting, DropMeetingTakeAtOneEndsOpenAtOne) {
  BuildWithEntry(Count(1) | kOpen);
  cpu_.BeforeNextExchange([] { EnablePageZeroAccess(); });

  DisablePageZeroAccess();

  EXPECT_EQ(Entry(), Count(1) | kOpen);
  EXPECT_EQ(cpu_.Flushes().size(), 2u);
}

// The retry tests the range again on what it reads afresh.
TEST_F(PageZeroMeeting, TakeRetryingOntoFullCountBreaks) {
  BuildWithEntry(Count(0x7FE) | kOpen);
  cpu_.BeforeNextExchange([] { EnablePageZeroAccess(); });

  EnablePageZeroAccess();

  EXPECT_EQ(Entry(), Count(0x7FF) | kOpen);
  EXPECT_EQ(cpu_.Breakpoints(), 1u);
  EXPECT_EQ(Breaches().Expect("breakpoint"), 1u);
}

TEST_F(PageZeroMeeting, DropRetryingOntoEmptyCountBreaks) {
  BuildWithEntry(Count(1) | kOpen);
  cpu_.BeforeNextExchange([] { DisablePageZeroAccess(); });

  DisablePageZeroAccess();

  EXPECT_EQ(Entry(), Count(0));
  EXPECT_EQ(cpu_.Breakpoints(), 1u);
  EXPECT_EQ(Breaches().Expect("breakpoint"), 1u);
}

struct WalkerBit {
  const char *name;
  char operation;
  uint64_t before;
  uint64_t bit;
  uint64_t after; // without the bit
  friend void PrintTo(const WalkerBit &c, std::ostream *out) { *out << c.name; }
};

class PageZeroWalkerBit : public PageZeroFixture, public ::testing::TestWithParam<WalkerBit> {};

TEST_P(PageZeroWalkerBit, SetBetweenLoadAndExchangeSurvives) {
  const WalkerBit &c = GetParam();
  BuildWithEntry(c.before);
  const uint64_t entry = *tables_.pageZeroEntry;
  cpu_.BeforeNextExchange([&] { memory_.AtomicOr64(entry, c.bit); });

  if (c.operation == 'T')
    EnablePageZeroAccess();
  else
    DisablePageZeroAccess();

  EXPECT_EQ(Entry(), c.after | c.bit);
  EXPECT_EQ(cpu_.Flushes().size(), 1u);
}

const WalkerBit kWalkerBits[] = {
    {"AccessedDuringTake", 'T', Count(0), PAGE_ENTRY_A, Count(1) | kOpen},
    {"DirtyDuringTake", 'T', Count(1) | kOpen, PAGE_ENTRY_D, Count(2) | kOpen},
    {"AccessedDuringLastDrop", 'D', Count(1) | kOpen, PAGE_ENTRY_A, Count(0)},
    {"DirtyDuringDrop", 'D', Count(2) | kOpen | PAGE_ENTRY_A, PAGE_ENTRY_D,
     Count(1) | kOpen | PAGE_ENTRY_A},
};

INSTANTIATE_TEST_SUITE_P(Guard, PageZeroWalkerBit, ::testing::ValuesIn(kWalkerBits),
                         [](const auto &info) { return std::string(info.param.name); });

// Takers and droppers on several host threads, while another plays the
// processor's page walker: it sets A and D with atomic ORs after clearing
// them the way an operating system's page scanner does. The walker alone
// clears those bits, so once it has set them they must stay set; and every
// thread that holds a reference must find the page open.
TEST(PageZeroStress, ThreadsMeetingOnOneEntryLoseNoUpdate) {
  sim::PhysicalMemory memory;
  sim::Cpu cpu;
  sim::ScopedBinding binding({.memory = &memory, .cpu = &cpu});
  const uint64_t initial = Count(0) | PAGE_ENTRY_PCD;
  const sim::PageTables tables = sim::BuildPageTables(memory, {.pageZeroEntry = initial});
  cpu.LoadPageTables(tables);
  memory.DriverAccesses().SetEnabled(false);
  const uint64_t entry = *tables.pageZeroEntry;

  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  std::atomic<int> closedWhileHeld{0};
  std::atomic<int> walkerBitsLost{0};
  {
    std::jthread walker([&](std::stop_token stop) {
      constexpr uint64_t kWalkerBits = PAGE_ENTRY_A | PAGE_ENTRY_D;
      while (!stop.stop_requested()) {
        uint64_t seen = memory.Read64(entry);
        while (true) {
          const uint64_t found = memory.CompareExchange64(entry, seen, seen & ~kWalkerBits);
          if (found == seen)
            break;
          seen = found;
        }
        memory.AtomicOr64(entry, PAGE_ENTRY_A);
        memory.AtomicOr64(entry, PAGE_ENTRY_D);
        if ((memory.Read64(entry) & kWalkerBits) != kWalkerBits)
          ++walkerBitsLost;
      }
    });
    std::vector<std::jthread> users;
    for (int t = 0; t < kThreads; ++t) {
      users.emplace_back([&] {
        for (int round = 0; round < kRounds; ++round) {
          EnablePageZeroAccess();
          EnablePageZeroAccess();
          if ((memory.Read64(entry) & kOpen) != kOpen)
            ++closedWhileHeld;
          DisablePageZeroAccess();
          if ((memory.Read64(entry) & kOpen) != kOpen)
            ++closedWhileHeld;
          DisablePageZeroAccess();
        }
      });
    }
    users.clear(); // joins the users; the walker stops and joins at scope end
  }

  EXPECT_EQ(memory.Read64(entry), initial | PAGE_ENTRY_A | PAGE_ENTRY_D);
  EXPECT_EQ(closedWhileHeld.load(), 0);
  EXPECT_EQ(walkerBitsLost.load(), 0);
  EXPECT_EQ(cpu.Flushes().size(), size_t{4} * kThreads * kRounds);
  EXPECT_EQ(cpu.Breakpoints(), 0u);
}

} // namespace
} // namespace test
