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
  StopwatchStop(&stopwatch);
  EXPECT_TRUE(machine.Breaches().Unexpected().empty());
}

// Channel 2 and port B's gate and speaker bits are the firmware's: after
// every use they are as the firmware left them, whatever mode it chose and
// whether its gate or speaker was on.
TEST(Timer, LeavesChannelTwoAndPortBAsTheFirmwareLeftThem) {
  const struct {
    const char *what;
    uint8_t control;
    uint8_t portB;
  } cases[] = {
      {"speaker's square wave, silent", 0xB6, 0x00},
      {"one-shot, LSB only, gate on", 0x92, 0x01},
      {"rate generator, MSB only, speaker on", 0xA4, 0x03},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    sim::PlatformOptions options;
    options.timer.firmwareControl = c.control;
    options.timer.firmwarePortB = c.portB;
    test::SerialMachine machine(options);
    MicroSecondDelay(100);
    PIT_STOPWATCH stopwatch;
    StopwatchStart(&stopwatch);
    machine.Devices().clock.Advance(5000);
    EXPECT_GE(StopwatchTicks(&stopwatch), 5u);
    StopwatchStop(&stopwatch);
    EXPECT_EQ(machine.Devices().timer.Channel2Control(), c.control & 0x3F);
    EXPECT_EQ(machine.Devices().timer.PortBTimerBits(), c.portB);
    EXPECT_EQ(IoRead8(0x61) & 0x0C, 0) << "NMI enables kept";
  }
}

TEST(Timer, ModelSeesTheTimerLeftChanged) {
  test::SerialMachine machine;
  PIT_STOPWATCH stopwatch;
  StopwatchStart(&stopwatch); // never stopped
  machine.Devices().timer.CheckLeftAsFound();
  EXPECT_EQ(
      machine.Breaches().Expect("8254 channel 2 left programmed 0x34, the firmware's was 0x36"),
      1u);
  EXPECT_EQ(machine.Breaches().Expect("8254 port B gate and speaker bits left 0x01"), 1u);
}

// A channel that never counts (its gate held low by the chipset, or no
// 8254 behind the ports) ends the delay within a bound of readings: each
// costs three accesses, and the start and stop a handful more.
TEST(Timer, DelayEndsWhenTheCountNeverMoves) {
  for (uint64_t cost : {20u, 2000u}) {
    SCOPED_TRACE(testing::Message() << cost << " ns per access");
    sim::PlatformOptions options;
    options.accessCostNs = cost;
    options.timer.counting = false;
    test::SerialMachine machine(options);
    const uint64_t start = machine.Devices().clock.Now();
    MicroSecondDelay(10000);
    PIT_STOPWATCH stopwatch;
    StopwatchStart(&stopwatch);
    for (int i = 0; i < 1000 && StopwatchTicks(&stopwatch) != MAX_UINT64; ++i) {
    }
    EXPECT_EQ(StopwatchTicks(&stopwatch), MAX_UINT64);
    StopwatchStop(&stopwatch);
    const uint64_t took = machine.Devices().clock.Now() - start;
    EXPECT_LE(took, 2 * (3 * PIT_STALLED_READINGS + 20) * cost);
  }
}

TEST(Timer, ModelRefusesWhatIsNotTheDriversOrNotModelled) {
  const struct {
    const char *what;
    uint16_t port;
    uint8_t value;
    uint8_t count; // then written to channel 2's count
  } cases[] = {
      {"program channel 0", 0x43, 0x34, 0},   {"latch channel 1", 0x43, 0x40, 0},
      {"read back channel 0", 0x43, 0xE2, 0}, {"count in mode 3", 0x43, 0xB6, 1},
      {"count in BCD", 0x43, 0xB5, 1},        {"write channel 0's count", 0x40, 0x00, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    test::SerialMachine machine;
    IoWrite8(c.port, c.value);
    if (c.count != 0)
      IoWrite8(0x42, c.count);
    EXPECT_EQ(machine.Breaches().Unexpected().size(), 1u);
    EXPECT_EQ(machine.Breaches().Expect("timer: 8-bit write"), 1u);
    IoWrite8(0x43, 0xB6); // the firmware's mode again
  }
}

} // namespace
} // namespace test
