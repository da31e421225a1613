// Channel 2 of the 8254 on the virtual clock, and the stopwatch and delay
// the driver builds on it.
#include <gtest/gtest.h>

#include <Library/IoLib.h>
#include <Library/TimerLib.h>

#include "Tests/Support/SerialMachine.h"

namespace test {
namespace {

TEST(Timer, DelayLastsItsTimeAtEveryAccessCost) {
  for (uint64_t cost : {20u, 1000u, 2000u}) {
    SCOPED_TRACE(testing::Message() << cost << " ns per access");
    sim::PlatformOptions options;
    options.accessCostNs = cost;
    test::SerialMachine machine(options);
    const uint64_t start = machine.Devices().clock.Now();
    MicroSecondDelay(10000);
    const uint64_t took = machine.Devices().clock.Now() - start;
    EXPECT_GE(took, 10000000u);
    EXPECT_LE(took, 10000000u + 2 * 838 + 20 * cost); // two ticks and a few accesses late
    EXPECT_TRUE(machine.Breaches().Unexpected().empty());
  }
}

TEST(Timer, StopwatchFollowsTheClockAcrossWrapsOfTheCount) {
  test::SerialMachine machine;
  sim::VirtualClock &clock = machine.Devices().clock;
  PIT_STOPWATCH stopwatch;
  StopwatchStart(&stopwatch);
  const uint64_t start = clock.Now();
  for (int i = 0; i < 20; ++i) { // 20 x 30 ms: eleven wraps of the 16-bit count
    clock.Advance(30000000);
    StopwatchTicks(&stopwatch);
  }
  const double seconds = double(clock.Now() - start) / 1e9;
  EXPECT_NEAR(double(stopwatch.Ticks), seconds * PIT_INPUT_FREQUENCY, 2.0);
  EXPECT_TRUE(machine.Breaches().Unexpected().empty());
}

TEST(Timer, ModelRefusesWhatIsNotTheDriversOrNotModelled) {
  const struct {
    const char *what;
    uint16_t port;
    uint8_t value;
  } cases[] = {
      {"program channel 0", 0x43, 0x34}, {"latch channel 1", 0x43, 0x40},
      {"read-back", 0x43, 0xE8},         {"channel 2 in mode 3", 0x43, 0xB6},
      {"BCD counting", 0x43, 0xB5},      {"write channel 0's count", 0x40, 0x00},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    test::SerialMachine machine;
    IoWrite8(c.port, c.value);
    EXPECT_EQ(machine.Breaches().Unexpected().size(), 1u);
    EXPECT_EQ(machine.Breaches().Expect("timer: 8-bit write"), 1u);
  }
}

} // namespace
} // namespace test
