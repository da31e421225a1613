// Whole start-ups of the driver on the simulated machine, watched at the far
// end of the serial cable: the debug library's constructor brings the UART
// up through the platform hook, and the assertion report of a failed entry
// travels the full path onto the line.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include <Library/UefiDriverEntryPoint.h>

#include "Platform/Host/HostSerial.h"
#include "Platform/Host/HostSettings.h"
#include "Simulator/Machine/Machine.h"

namespace test {
namespace {

// Without a Legacy BIOS protocol the entry's lookup fails and reports it.
const std::regex kLocateReport(
    R"(^ASSERT Csm/LegacyInterruptHookDxe/LegacyInterruptHook\.cpp\([0-9]+\): !EFI_ERROR \(Status\)$)");

bool EveryLineEndsInCrLf(const std::string &text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
      return false;
  }
  return !text.empty() && text.back() == '\n';
}

sim::MachineOptions WithoutLegacyBios(const sim::PlatformOptions &devices) {
  sim::MachineOptions options;
  options.legacyBios = false;
  options.devices = devices;
  return options;
}

TEST(StartupLine, AssertionReportReachesTheLineIntact) {
  const struct {
    const char *name;
    uint8_t cmos;
    uint8_t fifoControl;
    sim::UartKind kind;
    uint16_t divisor;
  } cases[] = {
      {"as built, 115200", 0x00, 0x07, sim::UartKind::Uart16550, 1},
      {"9600", 0x06, 0x07, sim::UartKind::Uart16550, 12},
      {"16750 with its 64-byte FIFO, 9600", 0x06, 0x27, sim::UartKind::Uart16750, 12},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    host::ResetSettings();
    ASSERT_FALSE(host::SetSetting("PcdUartFifoControl", c.fifoControl));
    sim::PlatformOptions devices;
    devices.cmosRateSelect = c.cmos;
    devices.uart.kind = c.kind;
    sim::Machine machine(WithoutLegacyBios(devices));
    machine.StartImage(_ModuleEntryPoint);

    const std::string line = host::SerialOutput();
    EXPECT_TRUE(EveryLineEndsInCrLf(line)) << line;
    EXPECT_TRUE(std::regex_match(line.substr(0, line.size() - 2), kLocateReport)) << line;
    sim::Uart16550 &uart = machine.Devices().uart;
    EXPECT_EQ(uart.Overruns(), 0u);
    EXPECT_TRUE(machine.Breaches().Unexpected().empty());
    EXPECT_EQ(uart.Divisor(), c.divisor);
    EXPECT_EQ(uart.Lcr(), 0x03);
    // Frames follow each other on the line, none shorter than 10 bits.
    const auto &log = uart.LineLog();
    for (size_t i = 1; i < log.size(); ++i) {
      EXPECT_GE(log[i].startNs, log[i - 1].endNs);
      EXPECT_EQ(log[i].endNs - log[i].startNs, uart.FrameNs());
    }
  }
}

// A UART that never drains, or none at all: the boot goes on.
TEST(StartupLine, AStuckOrMissingUartDoesNotHangTheStart) {
  for (bool stuck : {true, false}) {
    SCOPED_TRACE(stuck ? "stuck" : "absent");
    sim::PlatformOptions devices;
    if (stuck) {
      devices.uart.stuck = true;
    } else {
      devices.uartPlacement = sim::UartPlacement::Absent;
    }
    sim::Machine machine(WithoutLegacyBios(devices));
    EXPECT_EQ(machine.StartImage(_ModuleEntryPoint), EFI_NOT_FOUND);
    EXPECT_EQ(host::SerialOutput(), "");
  }
}

} // namespace
} // namespace test
