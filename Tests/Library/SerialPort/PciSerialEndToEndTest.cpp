// The whole output path through two bridges: SerialPortInitialize and
// SerialPortWrite find the UART behind them, wake and enable the path and
// put the bytes on the simulated line.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <IndustryStandard/Pci.h>
#include <Library/SerialPortLib.h>

#include "Platform/Host/HostSettings.h"
#include "Simulator/Devices/Pci/PciTopologyBuilder.h"
#include "Simulator/Devices/Platform/PlatformDevices.h"
#include "Tests/Support/PciTestMachine.h"

namespace test {
namespace {

sim::PlatformOptions PciUartPlatform(bool programmed) {
  sim::PlatformOptions options;
  options.uartPlacement = sim::UartPlacement::External;
  options.uart.programmed = programmed;
  return options;
}

// Passes every access on to the UART and runs `cut` once the armed number
// of bytes has been written to THR.
class CutAfterBytes : public sim::BusDevice {
public:
  explicit CutAfterBytes(sim::BusDevice &uart) : uart_(uart) {}
  void Arm(size_t bytes, std::function<void()> cut) {
    remaining_ = bytes;
    cut_ = std::move(cut);
  }
  uint64_t Read(uint64_t offset, unsigned width) override { return uart_.Read(offset, width); }
  void Write(uint64_t offset, unsigned width, uint64_t value) override {
    uart_.Write(offset, width, value);
    if (offset == 0 && remaining_ != 0 && --remaining_ == 0)
      cut_();
  }

private:
  sim::BusDevice &uart_;
  size_t remaining_ = 0;
  std::function<void()> cut_;
};

TEST(PciSerialEndToEnd, BytesReachTheLineThroughTwoBridges) {
  struct Case {
    const char *name;
    bool memory;
    bool asleep; // everything in D3hot keeping its set-up, the BAR unassigned
    // Earlier firmware set rate and format; the UART then slept and lost its
    // FIFO setting. Initialisation finds it programmed and leaves FCR alone,
    // so only the discovery's FCR write turns the FIFOs back on.
    bool programmedFifosOff;
  };
  const Case cases[] = {{"I/O, asleep and unassigned", false, true, false},
                        {"memory, assigned and in D0", true, false, false},
                        {"I/O, programmed, asleep with its FIFOs off", false, true, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    host::ResetSettings();
    sim::PlatformDevices devices(PciUartPlatform(c.programmedFifosOff));
    if (c.programmedFifosOff)
      devices.uart.Write(2, 8, 0x00);
    sim::PciExpress pci(devices.mmio, devices.ports);
    sim::TwoBridgeOptions options;
    options.memoryBar = c.memory;
    if (c.asleep) {
      options.programBar = false;
      options.upperPower = options.lowerPower = options.uartPower = sim::PciPowerState::D3hot;
      options.noSoftReset = true;
      const uint64_t base = c.memory ? sim::kTwoBridgeMemoryUart : sim::kTwoBridgeIoUart;
      ASSERT_EQ(host::SetSetting("PcdUartRegisterBase", base), std::nullopt);
    }
    sim::TwoBridgeUart topology = sim::BuildTwoBridgeUart(pci, devices.uart, options);
    test::UsePath(topology.path, c.memory);
    sim::ScopedBinding binding(devices.AsBinding());

    ASSERT_EQ(SerialPortInitialize(), RETURN_SUCCESS);
    std::string text = "ASSERT Library/SerialPort/PciUart.cpp(1): a message of 40 B\r\n";
    EXPECT_EQ(SerialPortWrite(reinterpret_cast<UINT8 *>(text.data()), text.size()), text.size());
    devices.uart.FinishTransmission();

    EXPECT_EQ(devices.uart.LineText(), text);
    EXPECT_EQ(devices.uart.Overruns(), 0u);
    EXPECT_TRUE(devices.uart.FifosEnabled());
    EXPECT_TRUE(topology.uart.ReachableAt().has_value());
    EXPECT_TRUE(binding.Breaches().Unexpected().empty());
  }
}

// Other software puts the UART back into D3hot between two messages, and
// its wake resets it with its header: rate, format and FIFOs are those
// after power-on. The next lookup programs the line again as initialisation
// does, so the next message leaves at the selected rate and format.
TEST(PciSerialEndToEnd, AUartResetByItsWakeIsProgrammedAgain) {
  host::ResetSettings();
  // The reset clears the BAR too: the default base is what it gets again.
  ASSERT_EQ(host::SetSetting("PcdUartRegisterBase", sim::kTwoBridgeIoUart), std::nullopt);
  sim::PlatformOptions platform = PciUartPlatform(false);
  platform.cmosRateSelect = 0x06; // 9600, divisor 12
  sim::PlatformDevices devices(platform);
  sim::PciExpress pci(devices.mmio, devices.ports);
  sim::TwoBridgeOptions options;
  options.uartSleepAfterBursts = 1;
  sim::TwoBridgeUart topology = sim::BuildTwoBridgeUart(pci, devices.uart, options, &devices.uart);
  test::UsePath(topology.path, false);
  sim::ScopedBinding binding(devices.AsBinding());

  ASSERT_EQ(SerialPortInitialize(), RETURN_SUCCESS);
  std::string text = "first\r\n";
  EXPECT_EQ(SerialPortWrite(reinterpret_cast<UINT8 *>(text.data()), text.size()), text.size());
  devices.uart.FinishTransmission();
  std::string next = "forty bytes in three bursts, 16, 16, 8\r\n";
  EXPECT_EQ(SerialPortWrite(reinterpret_cast<UINT8 *>(next.data()), next.size()), next.size());
  devices.uart.FinishTransmission();

  EXPECT_EQ(topology.uart.WakeResets(), 1u);
  EXPECT_EQ(devices.uart.LineText(), text + next);
  EXPECT_EQ(devices.uart.Lcr(), 0x03);
  EXPECT_EQ(devices.uart.Divisor(), 12);
  EXPECT_TRUE(devices.uart.FifosEnabled());
  const uint64_t frameNs = 10 * 1000000000ull / 9600; // 8N1
  for (const sim::LineByte &byte : devices.uart.LineLog())
    EXPECT_NEAR(double(byte.endNs - byte.startNs), double(frameNs), 1000.0);
  EXPECT_EQ(devices.uart.Overruns(), 0u);
}

// The path stops validating between two bursts of one write (firmware
// renumbers a bus): the base looked up before the second burst is 0, so
// the write ends there with 0. The UART itself stays decoded at its BAR, so
// a write that went on at the base of the call's start would still send.
TEST(PciSerialEndToEnd, AWriteEndsWhenThePathBreaksBetweenBursts) {
  sim::PlatformDevices devices(PciUartPlatform(false));
  sim::PciExpress pci(devices.mmio, devices.ports);
  CutAfterBytes registers(devices.uart);
  sim::TwoBridgeUart topology = sim::BuildTwoBridgeUart(pci, registers);
  test::UsePath(topology.path, false);
  sim::ScopedBinding binding(devices.AsBinding());
  ASSERT_EQ(SerialPortInitialize(), RETURN_SUCCESS);

  registers.Arm(16, [&] { topology.lower.ConfigWrite(PCI_CFG_SECONDARY_BUS, 8, 0); });
  devices.trace.Clear();
  std::string text(40, 'x');
  EXPECT_EQ(SerialPortWrite(reinterpret_cast<UINT8 *>(text.data()), text.size()), 0u);
  devices.uart.FinishTransmission();

  EXPECT_EQ(devices.uart.LineText(), text.substr(0, 16));
  size_t iirReads = 0;
  for (const sim::Access &access : devices.trace.Entries())
    iirReads +=
        access.kind == sim::AccessKind::PortRead && access.address == sim::kTwoBridgeIoUart + 2;
  EXPECT_EQ(iirReads, 1u);
  EXPECT_TRUE(topology.uart.ReachableAt().has_value());
  EXPECT_TRUE(binding.Breaches().Unexpected().empty());
}

// Other firmware moves the UART's I/O BAR between two bursts of one write,
// inside the window of the bridges. The lookup before the second burst
// reads IIR where the path leads now; the wait and the bytes stay at the
// base the write started on.
TEST(PciSerialEndToEnd, AfterTheUartMovesIirIsReadAtTheNewBaseAndTheBytesGoToTheOld) {
  constexpr uint32_t kMoved = sim::kTwoBridgeIoUart + 0x100;
  sim::PlatformDevices devices(PciUartPlatform(false));
  sim::PciExpress pci(devices.mmio, devices.ports);
  CutAfterBytes registers(devices.uart);
  sim::TwoBridgeUart topology = sim::BuildTwoBridgeUart(pci, registers);
  test::UsePath(topology.path, false);
  sim::ScopedBinding binding(devices.AsBinding());
  ASSERT_EQ(SerialPortInitialize(), RETURN_SUCCESS);

  registers.Arm(16, [&] { topology.uart.ConfigWrite(PCI_CFG_BAR0, 32, kMoved | 1); });
  devices.trace.Clear();
  std::string text(20, 'x');
  SerialPortWrite(reinterpret_cast<UINT8 *>(text.data()), text.size());
  devices.uart.FinishTransmission();

  std::vector<uint64_t> iir, lsr, thr;
  for (const sim::Access &access : devices.trace.Entries()) {
    const uint64_t offset = access.address & 0xFF;
    if (access.kind == sim::AccessKind::PortRead && offset == 2 && access.address >> 12 == 0xE)
      iir.push_back(access.address);
    if (access.kind == sim::AccessKind::PortRead && offset == 5 && access.address >> 12 == 0xE)
      lsr.push_back(access.address);
    if (access.kind == sim::AccessKind::PortWrite && offset == 0 && access.address >> 12 == 0xE)
      thr.push_back(access.address);
  }
  EXPECT_EQ(iir, (std::vector<uint64_t>{sim::kTwoBridgeIoUart + 2, kMoved + 2}));
  ASSERT_EQ(thr.size(), 20u);
  EXPECT_EQ(std::count(thr.begin(), thr.end(), sim::kTwoBridgeIoUart), 20);
  EXPECT_EQ(std::count(lsr.begin(), lsr.end(), sim::kTwoBridgeIoUart + 5),
            static_cast<long>(lsr.size()));
  // The bytes after the move went to a base that nothing decodes any more.
  EXPECT_EQ(devices.uart.LineText(), text.substr(0, 16));
}

} // namespace
} // namespace test
