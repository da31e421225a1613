// The enabling writes: the path is woken from bus 0 down as the walk goes,
// each function brought to D0 before its decode bit is set, the decode bits
// set from bus 0 down once the windows are checked, and the FIFO control
// write of a woken UART goes out last, when it can reach the UART.
#include <gtest/gtest.h>

#include <IndustryStandard/Pci.h>
#include <Library/PciLib.h>

#include "Library/SerialPort/SerialPortInternal.h"
#include "Platform/Host/HostSettings.h"
#include "Simulator/Devices/Pci/PciTopologyBuilder.h"
#include "Tests/Support/PciTestMachine.h"

namespace test {
namespace {

using sim::PciPowerState;

constexpr unsigned kPmcsr = 0x44;

sim::TwoBridgeOptions AllAsleep(bool memory) {
  sim::TwoBridgeOptions options;
  options.memoryBar = memory;
  options.upperPower = PciPowerState::D3hot;
  options.lowerPower = PciPowerState::D3hot;
  options.uartPower = PciPowerState::D3hot;
  options.noSoftReset = true; // the wakes keep bus numbers, windows and BAR
  return options;
}

TEST(PciEnabling, WakesThePathFromTheTopAndTheFcrWriteArrives) {
  struct Case {
    bool memory;
    uint8_t fifoControl;
    uint8_t fcr;
  };
  const Case cases[] = {
      {false, 0x07, 0x01}, {false, 0x27, 0x21}, {false, 0x06, 0x00}, {true, 0xFF, 0x21}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "memory " << c.memory << " fifo control " << +c.fifoControl);
    host::ResetSettings();
    ASSERT_EQ(host::SetSetting("PcdUartFifoControl", c.fifoControl), std::nullopt);
    PciTestMachine machine;
    sim::TwoBridgeUart topology =
        sim::BuildTwoBridgeUart(machine.pci, machine.registers, AllAsleep(c.memory));
    UsePath(topology.path, c.memory);
    const uint64_t base = c.memory ? sim::kTwoBridgeMemoryUart : sim::kTwoBridgeIoUart;
    const uint16_t decode = c.memory ? PCI_COMMAND_MEMORY_SPACE : PCI_COMMAND_IO_SPACE;

    EXPECT_EQ(LocatePciUartBase(), base);

    const std::vector<ConfigAccess> expected = {
        Write(16, kUpperBridge + kPmcsr, PCI_PMCSR_D0 | 0x8),
        Write(16, kLowerBridge + kPmcsr, PCI_PMCSR_D0 | 0x8),
        Write(16, kUartFunction + kPmcsr, PCI_PMCSR_D0 | 0x8),
        Write(16, kUpperBridge + PCI_CFG_COMMAND, decode),
        Write(16, kLowerBridge + PCI_CFG_COMMAND, decode),
        Write(16, kUartFunction + PCI_CFG_COMMAND, decode),
    };
    EXPECT_EQ(machine.ConfigWrites(), expected);
    const sim::Access fcr =
        c.memory ? sim::MmioWrite(8, base + 2, c.fcr) : sim::PortWrite(8, base + 2, c.fcr);
    EXPECT_EQ(machine.trace.Entries().back(), fcr);
    using Writes = std::vector<std::pair<uint64_t, uint64_t>>;
    EXPECT_EQ(machine.registers.writes, (Writes{{2, c.fcr}}));

    // Awake now: the next call neither powers anything nor writes FCR again.
    machine.ClearTrace();
    EXPECT_EQ(LocatePciUartBase(), base);
    EXPECT_EQ(machine.registers.writes.size(), 1u);
    for (uint32_t function : {kUpperBridge, kLowerBridge, kUartFunction}) {
      EXPECT_TRUE(machine.Touched(function + kPmcsr));
    }
    EXPECT_EQ(machine.ConfigWrites().size(), 3u); // the three command ORs
  }
}

// Other orders of the same writes for a UART asleep behind awake bridges,
// replayed through the configuration library with the recovery time waited
// out: on this model both lose the FCR write for good, which is why the
// discovery uses neither.
enum class Order {
  UartBeforeBridges,   // UART decode, D0 and FCR, then each bridge's decode
  DecodeBeforePowerUp, // bridges first, but the UART's decode bit before its D0
};

void Wake(PciTestMachine &machine, uint32_t function) {
  if ((PciRead16(function + kPmcsr) & PCI_PMCSR_POWER_STATE_MASK) != PCI_PMCSR_D0) {
    PciAnd16(function + kPmcsr, static_cast<UINT16>(~PCI_PMCSR_POWER_STATE_MASK));
    machine.clock.Advance(sim::PciFunction::kRecoveryNs);
  }
}

void Replay(PciTestMachine &machine, Order order) {
  if (order == Order::UartBeforeBridges) {
    PciOr16(kUartFunction + PCI_CFG_COMMAND, PCI_COMMAND_IO_SPACE);
    Wake(machine, kUartFunction);
    WriteUartRegister(sim::kTwoBridgeIoUart, 2, 0x01);
  }
  for (uint32_t bridge : {kUpperBridge, kLowerBridge}) {
    PciOr16(bridge + PCI_CFG_COMMAND, PCI_COMMAND_IO_SPACE);
  }
  if (order == Order::DecodeBeforePowerUp) {
    PciOr16(kUartFunction + PCI_CFG_COMMAND, PCI_COMMAND_IO_SPACE);
    Wake(machine, kUartFunction);
    WriteUartRegister(sim::kTwoBridgeIoUart, 2, 0x01);
  }
}

TEST(PciEnabling, OtherOrdersLoseTheFcrWriteOnTheModel) {
  for (Order order : {Order::UartBeforeBridges, Order::DecodeBeforePowerUp}) {
    SCOPED_TRACE(static_cast<int>(order));
    PciTestMachine machine;
    sim::TwoBridgeOptions options;
    options.uartPower = PciPowerState::D3hot;
    options.noSoftReset = false; // its wake resets it, decode bit and BAR included
    sim::TwoBridgeUart topology = sim::BuildTwoBridgeUart(machine.pci, machine.registers, options);
    UsePath(topology.path, false);
    // The discovery gives the cleared BAR the default base: have it in the window.
    ASSERT_EQ(host::SetSetting("PcdUartRegisterBase", sim::kTwoBridgeIoUart), std::nullopt);

    Replay(machine, order);
    EXPECT_TRUE(machine.registers.writes.empty());
    // Later discoveries find the UART in D0 and never write FCR again.
    EXPECT_EQ(LocatePciUartBase(), sim::kTwoBridgeIoUart);
    EXPECT_EQ(LocatePciUartBase(), sim::kTwoBridgeIoUart);
    EXPECT_TRUE(machine.registers.writes.empty());
  }
}

TEST(PciEnabling, WithoutPowerManagementOffsetsNoPmcsrIsTouched) {
  PciTestMachine machine;
  sim::TwoBridgeUart topology = sim::BuildTwoBridgeUart(machine.pci, machine.registers);
  std::vector<UART_PCI_PATH_ENTRY> path = topology.path;
  for (UART_PCI_PATH_ENTRY &entry : path)
    entry.PowerManagementOffset = 0;
  UsePath(path, false);

  EXPECT_EQ(LocatePciUartBase(), sim::kTwoBridgeIoUart);
  for (uint32_t function : {kUpperBridge, kLowerBridge, kUartFunction}) {
    EXPECT_FALSE(machine.Touched(function + kPmcsr));
  }
  EXPECT_TRUE(machine.registers.writes.empty());
  EXPECT_TRUE(topology.uart.ReachableAt().has_value());
}

TEST(PciEnabling, CommandRegistersKeepTheirOtherBits) {
  for (bool memory : {false, true}) {
    SCOPED_TRACE(memory);
    PciTestMachine machine;
    sim::TwoBridgeOptions options;
    options.memoryBar = memory;
    options.bridgeCommand = 0x0404;                 // interrupt disable, bus master
    options.uartCommand = memory ? 0x0001 : 0x0002; // the other space already on
    sim::TwoBridgeUart topology = sim::BuildTwoBridgeUart(machine.pci, machine.registers, options);
    UsePath(topology.path, memory);

    EXPECT_NE(LocatePciUartBase(), 0u);
    const uint16_t decode = memory ? PCI_COMMAND_MEMORY_SPACE : PCI_COMMAND_IO_SPACE;
    EXPECT_EQ(topology.upper.Command(), 0x0404 | decode);
    EXPECT_EQ(topology.lower.Command(), 0x0404 | decode);
    EXPECT_EQ(topology.uart.Command(), 0x0003);
  }
}

} // namespace
} // namespace test
