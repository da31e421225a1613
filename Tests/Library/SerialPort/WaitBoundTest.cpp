// The UART waits are bounded in time, whatever a register access costs: the
// longest drain that is not a fault always completes, and a stuck UART or a
// peer that never allows sending is given up within a fraction of a second.
#include <gtest/gtest.h>

#include <string>

#include <Library/SerialPortLib.h>
#include <Library/TimerLib.h>

#include "Platform/Host/HostSerial.h"
#include "Platform/Host/HostSettings.h"
#include "Tests/Library/SerialPort/WriteText.h"
#include "Tests/Support/SerialMachine.h"

namespace test {
namespace {

// The ends of what a register access may cost: an on-die MMIO UART, and a
// port behind a slow bus.
constexpr uint64_t kAccessCostsNs[] = {20, 2000};
// Bytes of 8N1 frames at 9600 bit/s, the slowest rate the CMOS selects.
constexpr uint64_t DrainNs(uint64_t bytes) {
  return bytes * 10 * 1000000000 / 9600;
}
constexpr uint64_t kGiveUpWithinNs = 1000000000;

TEST(WaitBound, TheLongestDrainCompletesAtEveryAccessCost) {
  for (uint64_t cost : kAccessCostsNs) {
    SCOPED_TRACE(testing::Message() << cost << " ns per access");
    host::ResetSettings();
    host::SetSetting("PcdUartFifoControl", 0x27);
    sim::PlatformOptions options;
    options.uart.kind = sim::UartKind::Uart16750;
    options.cmosRateSelect = 0x06; // 9600
    options.accessCostNs = cost;
    test::SerialMachine machine(options);
    ASSERT_EQ(SerialPortInitialize(), RETURN_SUCCESS);

    const std::string text(192, 'x'); // three full bursts, two full drains waited for
    EXPECT_EQ(WriteText(text), text.size());
    EXPECT_EQ(host::SerialOutput(), text);
    EXPECT_EQ(machine.Uart().Overruns(), 0u);
    EXPECT_TRUE(machine.Breaches().Unexpected().empty());
  }
}

// Initialisation's first wait lets out what an earlier stage left queued,
// at the rate and FIFO depth the UART holds then: slower than any rate the
// CMOS byte selects, or a 16750's 64 bytes. Only then is it reprogrammed.
TEST(WaitBound, WhatAnEarlierStageQueuedDrainsAtItsOwnRateBeforeReprogramming) {
  const struct {
    const char *what;
    sim::UartKind kind;
    uint16_t divisor;
    unsigned pending;
  } cases[] = {
      {"16550 at 2400 with a full FIFO", sim::UartKind::Uart16550, 48, 16},
      {"16750 at 9600 with a full 64-byte FIFO", sim::UartKind::Uart16750, 12, 64},
  };
  for (const auto &c : cases) {
    for (uint64_t cost : kAccessCostsNs) {
      SCOPED_TRACE(testing::Message() << c.what << ", " << cost << " ns per access");
      host::ResetSettings();
      sim::PlatformOptions options = test::ProgrammedCom1();
      options.accessCostNs = cost;
      options.uart.kind = c.kind;
      options.uart.programmedDivisor = c.divisor;
      options.uart.pendingBytes = c.pending;
      test::SerialMachine machine(options);

      ASSERT_EQ(SerialPortInitialize(), RETURN_SUCCESS);
      EXPECT_EQ(machine.Uart().LineText(),
                std::string(c.pending, static_cast<char>(sim::Uart16550::kPendingByte)));
      const uint64_t frameNs = 10 * 1000000000ull * c.divisor / 115200; // 8N1
      for (const sim::LineByte &byte : machine.Uart().LineLog())
        EXPECT_EQ(byte.endNs - byte.startNs, frameNs);
      EXPECT_EQ(machine.Uart().Divisor(), 1); // 115200, as CMOS selects
      EXPECT_EQ(machine.Uart().Lcr(), 0x03);
    }
  }
}

TEST(WaitBound, AStuckUartOrPeerIsGivenUpInBoundedTime) {
  struct Case {
    const char *what;
    bool flowControl;
  };
  for (const Case c : {Case{"stuck transmitter", false}, Case{"peer never clear to send", true}}) {
    for (uint64_t cost : kAccessCostsNs) {
      SCOPED_TRACE(testing::Message() << c.what << ", " << cost << " ns per access");
      host::ResetSettings();
      host::SetSetting("PcdUartHardwareFlowControl", c.flowControl);
      sim::PlatformOptions options = test::ProgrammedCom1();
      options.accessCostNs = cost;
      options.uart.stuck = !c.flowControl;
      options.uart.msr = c.flowControl ? 0x20 : 0x30; // present; CTS as the case wants
      test::SerialMachine machine(options);

      const uint64_t start = machine.Devices().clock.Now();
      EXPECT_EQ(WriteText("abc"), 0u);
      const uint64_t waited = machine.Devices().clock.Now() - start;
      // Not before a burst of 16, as built, could have drained at 9600.
      EXPECT_GE(waited, DrainNs(16));
      EXPECT_LE(waited, kGiveUpWithinNs);
      EXPECT_EQ(host::SerialOutput(), "");
      EXPECT_TRUE(machine.Breaches().Unexpected().empty());
    }
  }
}

// With a timer that never counts, a stuck UART still cannot hold a write
// for ever: the wait ends within its bound of polls.
TEST(WaitBound, AStuckUartWithAStoppedTimerIsGivenUpWithinAPollBound) {
  for (uint64_t cost : kAccessCostsNs) {
    SCOPED_TRACE(testing::Message() << cost << " ns per access");
    host::ResetSettings();
    sim::PlatformOptions options = test::ProgrammedCom1();
    options.accessCostNs = cost;
    options.uart.stuck = true;
    options.timer.counting = false;
    test::SerialMachine machine(options);

    const uint64_t start = machine.Devices().clock.Now();
    EXPECT_EQ(WriteText("abc"), 0u);
    // A timer reading every 256 polls, and PIT_STALLED_READINGS of them.
    const uint64_t polls = 256 * (PIT_STALLED_READINGS + 1);
    EXPECT_LE(machine.Devices().clock.Now() - start, 2 * polls * cost + kGiveUpWithinNs / 100);
  }
}

} // namespace
} // namespace test
