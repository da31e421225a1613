// The simulated topology keeps the rules that make a wrong enabling order
// visible: routing by bus registers, decode only through a fully enabled
// path, and the reset that a D3hot-to-D0 transition is.
#include <gtest/gtest.h>

#include <IndustryStandard/Pci.h>

#include "Simulator/Devices/Pci/PciTopologyBuilder.h"
#include "Tests/Support/PciTestMachine.h"

namespace test {
namespace {
using sim::PciPowerState;

constexpr uint64_t kConfigBase = sim::PciExpress::kDefaultConfigBase;

void CfgWrite(PciTestMachine &machine, uint32_t address, unsigned width, uint64_t value) {
  machine.mmio.Write(kConfigBase + address, width, value);
}

uint64_t CfgRead(PciTestMachine &machine, uint32_t address, unsigned width) {
  return machine.mmio.Read(kConfigBase + address, width);
}

// Whether a write to the two-bridge UART's FCR reaches its registers.
bool FcrReaches(PciTestMachine &machine) {
  machine.registers.writes.clear();
  machine.ports.Write(sim::kTwoBridgeIoUart + 2, 8, 0x01);
  return !machine.registers.writes.empty();
}

class PciModelTest : public ::testing::Test {
protected:
  void CfgWrite(uint32_t address, unsigned width, uint64_t value) {
    test::CfgWrite(machine, address, width, value);
  }
  uint64_t CfgRead(uint32_t address, unsigned width) {
    return test::CfgRead(machine, address, width);
  }

  PciTestMachine machine;
};

TEST_F(PciModelTest, AbsentFunctionsReadAllOnesAndRoutingFollowsSecondaryBuses) {
  sim::TwoBridgeUart topology = sim::BuildTwoBridgeUart(machine.pci, machine.registers);
  EXPECT_EQ(CfgRead(Cfg(0, 3, 0), 32), 0xFFFFFFFFu);
  EXPECT_EQ(CfgRead(Cfg(2, 0, 0) + PCI_CFG_HEADER_TYPE, 8), PCI_HEADER_TYPE_FUNCTION);
  EXPECT_EQ(CfgRead(Cfg(1, 0, 0) + PCI_CFG_HEADER_TYPE, 8), PCI_HEADER_TYPE_BRIDGE);

  // Renumber the lower bridge's secondary bus to 3: the UART moves with it.
  CfgWrite(Cfg(0, 0x1C, 0) + PCI_CFG_SUBORDINATE_BUS, 8, 3);
  CfgWrite(Cfg(1, 0, 0) + PCI_CFG_SECONDARY_BUS, 8, 3);
  CfgWrite(Cfg(1, 0, 0) + PCI_CFG_SUBORDINATE_BUS, 8, 3);
  EXPECT_EQ(CfgRead(Cfg(2, 0, 0), 16), 0xFFFFu);
  EXPECT_EQ(machine.pci.Find(3, 0, 0), &topology.uart);

  // A bridge whose secondary bus is above its subordinate bus forwards nothing.
  CfgWrite(Cfg(1, 0, 0) + PCI_CFG_SUBORDINATE_BUS, 8, 2);
  EXPECT_EQ(machine.pci.Find(3, 0, 0), nullptr);
}

TEST(PciModel, UartAnswersOnlyThroughAFullyEnabledPath) {
  struct Case {
    const char *name;
    uint32_t reg;
    unsigned width;
    uint64_t value;
  };
  const Case cases[] = {
      {"upper bridge decoding memory only", Cfg(0, 0x1C, 0) + PCI_CFG_COMMAND, 16,
       PCI_COMMAND_MEMORY_SPACE},
      {"lower bridge not decoding", Cfg(1, 0, 0) + PCI_CFG_COMMAND, 16, 0},
      {"UART decoding memory only", Cfg(2, 0, 0) + PCI_CFG_COMMAND, 16, PCI_COMMAND_MEMORY_SPACE},
      {"upper bridge in D3hot", Cfg(0, 0x1C, 0) + 0x44, 16, PCI_PMCSR_D3HOT},
      {"lower bridge in D1", Cfg(1, 0, 0) + 0x44, 16, 1},
      {"UART in D3hot", Cfg(2, 0, 0) + 0x44, 16, PCI_PMCSR_D3HOT},
      {"upper I/O window above the BAR", Cfg(0, 0x1C, 0) + PCI_CFG_IO_BASE, 8, 0xF0},
      {"lower I/O window below the BAR", Cfg(1, 0, 0) + PCI_CFG_IO_LIMIT, 8, 0xD0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PciTestMachine machine;
    sim::BuildTwoBridgeUart(machine.pci, machine.registers);
    for (uint32_t function : {Cfg(0, 0x1C, 0), Cfg(1, 0, 0), Cfg(2, 0, 0)}) {
      CfgWrite(machine, function + PCI_CFG_COMMAND, 16, PCI_COMMAND_IO_SPACE);
    }
    ASSERT_TRUE(FcrReaches(machine));
    CfgWrite(machine, c.reg, c.width, c.value);
    EXPECT_FALSE(FcrReaches(machine));
    EXPECT_EQ(machine.ports.Read(sim::kTwoBridgeIoUart + 5, 8), 0xFFu);
  }
}

// D3hot to D0 without No_Soft_Reset is an internal reset of the whole
// header; with it, or from D1, the function keeps its set-up.
TEST(PciModel, LeavingD3hotResetsTheHeaderUnlessNoSoftResetIsSet) {
  for (bool noSoftReset : {false, true}) {
    SCOPED_TRACE(testing::Message() << "No_Soft_Reset " << noSoftReset);
    PciTestMachine machine;
    sim::TwoBridgeOptions options;
    options.noSoftReset = noSoftReset;
    options.uartPower = PciPowerState::D3hot;
    options.uartCommand = 0x0407; // interrupt disable, bus master, memory and I/O
    options.upperPower = PciPowerState::D3hot;
    options.lowerPower = PciPowerState::D1;
    options.bridgeCommand = PCI_COMMAND_IO_SPACE;
    sim::TwoBridgeUart topology = sim::BuildTwoBridgeUart(machine.pci, machine.registers, options);
    EXPECT_EQ(CfgRead(machine, Cfg(0, 0x1C, 0) + 0x44, 16) & 0x0008, noSoftReset ? 8u : 0u);

    CfgWrite(machine, Cfg(1, 0, 0) + 0x44, 16, PCI_PMCSR_D0); // from D1: nothing resets
    CfgWrite(machine, Cfg(2, 0, 0) + 0x44, 16, PCI_PMCSR_D0); // below a D3hot bridge: lost
    EXPECT_EQ(topology.uart.Power(), PciPowerState::D3hot);
    CfgWrite(machine, Cfg(0, 0x1C, 0) + 0x44, 16, PCI_PMCSR_D0);
    machine.clock.Advance(sim::PciFunction::kRecoveryNs);
    CfgWrite(machine, Cfg(2, 0, 0) + 0x44, 16, PCI_PMCSR_D0);
    machine.clock.Advance(sim::PciFunction::kRecoveryNs);

    EXPECT_EQ(topology.lower.Command(), PCI_COMMAND_IO_SPACE);
    EXPECT_EQ(topology.lower.SecondaryBus(), 2);
    // Without No_Soft_Reset the second write to the UART found no route to bus 2.
    EXPECT_EQ(machine.Breaches().Expect("absent function 02:00.0"), noSoftReset ? 0u : 1u);
    if (noSoftReset) {
      EXPECT_EQ(topology.upper.Command(), PCI_COMMAND_IO_SPACE);
      EXPECT_EQ(topology.upper.SecondaryBus(), 1);
      EXPECT_EQ(topology.uart.Command(), 0x0407);
      EXPECT_EQ(topology.uart.RegistersAddress(), sim::kTwoBridgeIoUart);
    } else {
      // The upper bridge lost its bus numbers: bus 2 is out of reach, and
      // the UART's PMCSR write above never arrived.
      EXPECT_EQ(topology.upper.Command(), 0u);
      EXPECT_EQ(topology.upper.SecondaryBus(), 0);
      EXPECT_EQ(topology.upper.SubordinateBus(), 0);
      EXPECT_EQ(topology.upper.IoWindow().first, 0u);
      EXPECT_EQ(topology.uart.Power(), PciPowerState::D3hot);
    }
  }
}

TEST(PciModel, AWokenFunctionIgnoresAccessesForItsRecoveryTime) {
  for (bool bridge : {false, true}) {
    SCOPED_TRACE(bridge ? "bridge woken" : "UART woken");
    PciTestMachine machine;
    sim::TwoBridgeOptions options;
    options.noSoftReset = true;
    (bridge ? options.lowerPower : options.uartPower) = PciPowerState::D3hot;
    sim::TwoBridgeUart topology = sim::BuildTwoBridgeUart(machine.pci, machine.registers, options);
    const uint32_t woken = bridge ? Cfg(1, 0, 0) : Cfg(2, 0, 0);

    CfgWrite(machine, woken + 0x44, 16, PCI_PMCSR_D0);
    machine.clock.Advance(sim::PciFunction::kRecoveryNs - 5000); // each access costs 1 us
    EXPECT_EQ(CfgRead(machine, Cfg(2, 0, 0) + PCI_CFG_HEADER_TYPE, 8), 0xFFu);
    CfgWrite(machine, Cfg(2, 0, 0) + PCI_CFG_COMMAND, 16, PCI_COMMAND_IO_SPACE);
    EXPECT_EQ(machine.Breaches().Unexpected().size(), 2u);
    EXPECT_EQ(topology.uart.Command(), 0u);

    machine.clock.Advance(5000);
    EXPECT_EQ(CfgRead(machine, Cfg(2, 0, 0) + PCI_CFG_HEADER_TYPE, 8), PCI_HEADER_TYPE_FUNCTION);
    CfgWrite(machine, Cfg(2, 0, 0) + PCI_CFG_COMMAND, 16, PCI_COMMAND_IO_SPACE);
    EXPECT_EQ(topology.uart.Command(), PCI_COMMAND_IO_SPACE);
    EXPECT_EQ(machine.Breaches().Unexpected().size(), 2u);
    EXPECT_EQ(machine.Breaches().Expect("inside its recovery time"), 2u);
  }
}

TEST_F(PciModelTest, BarsKeepTheirSizeAndTypeBits) {
  sim::PciUartFunctionOptions options;
  options.bars[0] = {sim::PciBarKind::Io, 0, 8};
  options.bars[1] = {sim::PciBarKind::Memory64, 0, 0x1000};
  options.registersBar = 1;
  sim::PciUartFunction &uart = machine.pci.AddUart(nullptr, 5, 0, options, machine.registers);

  CfgWrite(Cfg(0, 5, 0) + 0x10, 32, 0xFFFFFFFF);
  CfgWrite(Cfg(0, 5, 0) + 0x14, 32, 0xFFFFFFFF);
  EXPECT_EQ(CfgRead(Cfg(0, 5, 0) + 0x10, 32), 0xFFFFFFF9u);
  EXPECT_EQ(CfgRead(Cfg(0, 5, 0) + 0x14, 32), 0xFFFFF004u);
  EXPECT_EQ(CfgRead(Cfg(0, 5, 0) + 0x24, 32), 0u); // unimplemented

  // The upper half is part of the address: on bus 0 a BAR above 4 GiB decodes.
  CfgWrite(Cfg(0, 5, 0) + 0x14, 32, 0x00002000);
  CfgWrite(Cfg(0, 5, 0) + 0x18, 32, 0x1);
  CfgWrite(Cfg(0, 5, 0) + PCI_CFG_COMMAND, 16, PCI_COMMAND_MEMORY_SPACE);
  EXPECT_EQ(uart.ReachableAt(), std::optional<uint64_t>(0x100002000));
  machine.mmio.Write(0x100002003, 8, 0x03);
  ASSERT_EQ(machine.registers.writes.size(), 1u);
  EXPECT_EQ(machine.registers.writes[0], std::make_pair(uint64_t{3}, uint64_t{3}));
}

} // namespace
} // namespace test
