// The discovery against the power management rules: a bridge in D3hot
// hides everything below it, a wake from D3hot may reset the function, and
// nothing may touch a woken function for its 10 ms of recovery. The test
// machine fails any test whose accesses fall inside a recovery time.
#include <gtest/gtest.h>

#include <IndustryStandard/Pci.h>

#include "Library/SerialPort/SerialPortInternal.h"
#include "Platform/Host/HostSettings.h"
#include "Simulator/Devices/Pci/PciTopologyBuilder.h"
#include "Tests/Support/PciTestMachine.h"

namespace test {
namespace {

using sim::PciPowerState;

// Firmware assigned the UART another base than the driver's default: after
// a resetting wake only the default can be found in the BAR.
TEST(PciPowerManagement, TheUartIsWokenBeforeItsBarIsRead) {
  for (bool memory : {false, true}) {
    SCOPED_TRACE(memory ? "memory BAR" : "I/O BAR");
    host::ResetSettings();
    const uint32_t assigned = memory ? 0xFE010000 : 0xE100;
    const uint32_t fallback = memory ? 0xFE000000 : 0xE000;
    // A memory base above the port space is valid only for a memory UART.
    ASSERT_EQ(host::SetSetting("PcdUartUseMmio", memory ? 1 : 0), std::nullopt);
    ASSERT_EQ(host::SetSetting("PcdUartRegisterBase", fallback), std::nullopt);
    PciTestMachine machine;
    sim::TwoBridgeOptions options;
    options.memoryBar = memory;
    options.uartAddress = assigned;
    options.uartPower = PciPowerState::D3hot;
    options.noSoftReset = false;
    sim::TwoBridgeUart topology = sim::BuildTwoBridgeUart(machine.pci, machine.registers, options);
    UsePath(topology.path, memory);

    EXPECT_EQ(LocatePciUartBase(), fallback);
    EXPECT_EQ(topology.uart.ReachableAt(), std::optional<uint64_t>(fallback));
  }
}

// A bridge whose wake reset it has secondary bus 0 again; the next entry
// must not then be looked for on bus 0, where it would find bus 0's own
// functions.
TEST(PciPowerManagement, ABridgeResetByItsWakeEndsTheWalk) {
  PciTestMachine machine;
  sim::TwoBridgeOptions options;
  options.upperPower = PciPowerState::D3hot;
  options.noSoftReset = false;
  sim::TwoBridgeUart topology = sim::BuildTwoBridgeUart(machine.pci, machine.registers, options);
  // A function on bus 0 at the lower bridge's device and function.
  machine.pci.AddBridge(nullptr, options.lowerDevice, options.lowerFunction, {});
  UsePath(topology.path, false);

  EXPECT_EQ(LocatePciUartBase(), 0u);
  EXPECT_EQ(topology.upper.Power(), PciPowerState::D0);
  for (const ConfigAccess &access : machine.ConfigAccesses()) {
    EXPECT_EQ(access.address & ~0xFFFu, kUpperBridge) << access;
  }
}

// A function that is not there reads all ones as its vendor ID: the walk
// ends there, with nothing more of it read (the model's rule: any other
// access to an absent function is a breach) and nothing written.
TEST(PciPowerManagement, AnAbsentFunctionEndsTheWalkAtItsVendorId) {
  for (bool uartAbsent : {false, true}) {
    SCOPED_TRACE(uartAbsent ? "UART absent" : "lower bridge absent");
    PciTestMachine machine;
    sim::PciBridgeOptions upper;
    upper.secondaryBus = 1;
    upper.subordinateBus = 2;
    upper.function.pmcsrOffset = 0x44;
    upper.ioBase = 0xE000;
    upper.ioLimit = 0xEFFF;
    sim::PciBridge &bridge = machine.pci.AddBridge(nullptr, 0x1C, 0, upper);
    if (uartAbsent) {
      sim::PciBridgeOptions lower;
      lower.secondaryBus = lower.subordinateBus = 2;
      lower.function.pmcsrOffset = 0x44;
      lower.ioBase = 0xE000;
      lower.ioLimit = 0xEFFF;
      machine.pci.AddBridge(&bridge, 0, 0, lower);
    }
    UsePath({{0x1C, 0, 0x44}, {0, 0, 0x44}, {0, 0, 0x44}}, false);

    EXPECT_EQ(LocatePciUartBase(), 0u);
    const uint32_t absent = uartAbsent ? Cfg(2, 0, 0) : Cfg(1, 0, 0);
    std::vector<ConfigAccess> toAbsent;
    for (const ConfigAccess &access : machine.ConfigAccesses()) {
      if ((access.address & ~0xFFFu) == absent)
        toAbsent.push_back(access);
    }
    EXPECT_EQ(toAbsent, (std::vector<ConfigAccess>{Read(16, absent + PCI_CFG_VENDOR_ID, 0xFFFF)}));
    EXPECT_EQ(machine.ConfigWrites(), std::vector<ConfigAccess>{});
  }
}

// An offset that lies in another capability (here ID 5) names no PMCSR:
// its bits 1-0 never read back D0, and waking it would write another
// capability's register (the model's breach) and wait 10 ms at every
// lookup. Neither happens; the UART is used as it is.
TEST(PciPowerManagement, AnOffsetOutsideAPowerManagementCapabilityIsNotWritten) {
  PciTestMachine machine;
  sim::PciUartFunctionOptions options;
  options.function.pmcsrOffset = 0x44;
  options.function.pmCapabilityId = 0x05;
  options.function.power = PciPowerState::D3hot;
  options.bars[0] = {sim::PciBarKind::Io, 0xE000, 8};
  machine.pci.AddUart(nullptr, 3, 0, options, machine.registers);
  UsePath({{3, 0, 0x44}}, false);

  const uint64_t start = machine.clock.Now();
  EXPECT_EQ(LocatePciUartBase(), 0xE000u);
  EXPECT_LT(machine.clock.Now() - start, sim::PciFunction::kRecoveryNs);
  for (const ConfigAccess &access : machine.ConfigWrites())
    EXPECT_NE(access.address & 0xFFF, 0x44u) << access;
  EXPECT_TRUE(machine.registers.writes.empty()) << "no FCR write for a wake that did not happen";
}

TEST(PciPowerManagement, PmcsrOffsetIsCheckedWhenTheSettingIsMade) {
  const struct {
    uint16_t offset;
    bool accepted;
  } cases[] = {{0x0000, true},  {0x0040, true},  {0x0044, true},  {0x00FE, true},
               {0x003E, false}, {0x0045, false}, {0x0100, false}, {0x1044, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "offset 0x" << std::hex << c.offset);
    host::ResetSettings();
    const UART_PCI_PATH_ENTRY path[] = {{0x1C, 0, 0x44}, {0, 0, c.offset}};
    EXPECT_EQ(host::SetUartPciDevicePath(path).has_value(), !c.accepted);
    EXPECT_EQ(host::UartPciDevicePath().size(), c.accepted ? 2u : 0u);
  }
}

} // namespace
} // namespace test
