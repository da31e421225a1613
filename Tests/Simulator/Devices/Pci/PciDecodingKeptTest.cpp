// A PCI UART keeps what it decodes between configuration changes
// (PciUartFunction::KeptDecoding). A long random script of configuration
// writes to the two-bridge topology (commands, power states, BARs, windows,
// bus numbers), waits across recoveries from D3hot and register accesses
// where the UART may or may not answer runs with the kept decoding and
// with every claim walked again; every value read, the whole trace, what
// reached the registers and the breach log must be the same. Reads of IIR
// count towards the sleep other software may have in store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <IndustryStandard/Pci.h>

#include "Simulator/Devices/Pci/PciTopologyBuilder.h"
#include "Tests/Support/PciTestMachine.h"

namespace test {
namespace {

// Where the topology's functions have their power management registers.
constexpr uint64_t kBridgePmcsr = sim::TwoBridgeOptions{}.bridgePmcsrOffset;
constexpr uint64_t kUartPmcsr = sim::TwoBridgeOptions{}.uartPmcsrOffset;
constexpr unsigned kSteps = 400;
constexpr unsigned kRegisterWrites = 6 * kSteps; // what each step writes to the UART's registers

struct ScriptRegister {
  unsigned offset;
  unsigned width;
  std::vector<uint64_t> values;
};

// What the script writes to each function: values that open and close the
// path, move the BAR inside, across and out of the windows, and renumber
// the buses so that the UART is reached elsewhere or not at all.
const std::vector<ScriptRegister> &BridgeRegisters() {
  static const std::vector<ScriptRegister> registers = {
      {PCI_CFG_COMMAND, 16, {0, 1, 2, 3}},         {kBridgePmcsr, 16, {0, 0, 3}},
      {PCI_CFG_IO_BASE, 8, {0xE0, 0xF0, 0x00}},    {PCI_CFG_IO_LIMIT, 8, {0xE0, 0xF0, 0x00}},
      {PCI_CFG_MEMORY_BASE, 16, {0xFE00, 0xFF00}}, {PCI_CFG_MEMORY_LIMIT, 16, {0xFE00, 0xFD00}},
      {PCI_CFG_SECONDARY_BUS, 8, {1, 2, 3}},       {PCI_CFG_SUBORDINATE_BUS, 8, {2, 3}},
  };
  return registers;
}

const std::vector<ScriptRegister> &UartRegisters() {
  static const std::vector<ScriptRegister> registers = {
      {PCI_CFG_COMMAND, 16, {0, 1, 2, 3}},
      {kUartPmcsr, 16, {0, 0, 3}},
      {PCI_CFG_BAR0, 32, {0xE000, 0xE008, 0xF000, 0xFE000000, 0xFE001000, 0}},
  };
  return registers;
}

// Where the UART's registers may answer: at its BAR's first addresses, in
// either window and past them.
constexpr uint64_t kProbedPorts[] = {0xE000, 0xE002, 0xE007, 0xE008, 0xF000};
constexpr uint64_t kProbedMemory[] = {0xFE000000, 0xFE000002, 0xFE000FFF, 0xFE001000};

struct ScriptOutcome {
  std::vector<uint64_t> values;
  std::vector<sim::Access> trace;
  std::vector<std::pair<uint64_t, uint64_t>> reached;
  std::vector<std::string> breaches;
};

// Firmware sets the path up again from the top: each function woken and
// left to recover, then numbered, windowed and enabled, so that the script
// keeps coming back to a UART that answers.
void SetUpPath(PciTestMachine &machine, bool memoryBar) {
  auto write = [&machine](uint32_t function, unsigned reg, unsigned width, uint64_t value) {
    machine.mmio.Write(machine.pci.ConfigBase() + function + reg, width, value);
  };
  const uint8_t secondary[] = {1, 2};
  const uint32_t bridges[] = {kUpperBridge, kLowerBridge};
  for (size_t i = 0; i < 2; ++i) {
    write(bridges[i], kBridgePmcsr, 16, 0);
    machine.clock.Advance(sim::PciFunction::kRecoveryNs);
    write(bridges[i], PCI_CFG_SECONDARY_BUS, 8, secondary[i]);
    write(bridges[i], PCI_CFG_SUBORDINATE_BUS, 8, 2);
    write(bridges[i], PCI_CFG_IO_BASE, 8, 0xE0);
    write(bridges[i], PCI_CFG_IO_LIMIT, 8, 0xE0);
    write(bridges[i], PCI_CFG_MEMORY_BASE, 16, 0xFE00);
    write(bridges[i], PCI_CFG_MEMORY_LIMIT, 16, 0xFE00);
    write(bridges[i], PCI_CFG_COMMAND, 16, PCI_COMMAND_IO_SPACE | PCI_COMMAND_MEMORY_SPACE);
  }
  write(kUartFunction, kUartPmcsr, 16, 0);
  machine.clock.Advance(sim::PciFunction::kRecoveryNs);
  write(kUartFunction, PCI_CFG_BAR0, 32, memoryBar ? 0xFE000000 : 0xE000);
  write(kUartFunction, PCI_CFG_COMMAND, 16, PCI_COMMAND_IO_SPACE | PCI_COMMAND_MEMORY_SPACE);
}

ScriptOutcome RunScript(const sim::TwoBridgeOptions &options, bool keepDecoding) {
  sim::KeepPciUartDecoding(keepDecoding);
  sim::RuleBreaches breaches; // accesses inside a recovery are breaches, compared below
  sim::ScopedBinding logBinding({.breaches = &breaches});
  PciTestMachine machine;
  sim::TwoBridgeOptions fullyOn = options;
  fullyOn.bridgeCommand = fullyOn.uartCommand = PCI_COMMAND_IO_SPACE | PCI_COMMAND_MEMORY_SPACE;
  sim::BuildTwoBridgeUart(machine.pci, machine.registers, fullyOn);
  const uint32_t functions[] = {kUpperBridge, kLowerBridge, kUartFunction};
  std::mt19937 random(0x5EED);
  auto pick = [&random](size_t count) { return static_cast<size_t>(random() % count); };

  ScriptOutcome outcome;
  auto probe = [&] {
    for (const uint64_t port : kProbedPorts)
      outcome.values.push_back(machine.ports.Read(port, 8));
    for (const uint64_t address : kProbedMemory)
      outcome.values.push_back(machine.mmio.Read(address, 8));
    machine.ports.Write(kProbedPorts[pick(std::size(kProbedPorts))], 8, outcome.values.size());
    machine.mmio.Write(kProbedMemory[pick(std::size(kProbedMemory))], 8, outcome.values.size());
  };
  for (unsigned step = 0; step < kSteps; ++step) {
    if (pick(8) == 0)
      SetUpPath(machine, options.memoryBar);
    const size_t target = pick(3);
    const std::vector<ScriptRegister> &registers =
        target == 2 ? UartRegisters() : BridgeRegisters();
    const ScriptRegister &reg = registers[pick(registers.size())];
    machine.mmio.Write(machine.pci.ConfigBase() + functions[target] + reg.offset, reg.width,
                       reg.values[pick(reg.values.size())]);
    probe();
    // Within the 10 ms a woken function recovers, or past them, with no
    // configuration change on the way.
    machine.clock.Advance(std::vector<uint64_t>{0, 4'000'000, 11'000'000}[pick(3)]);
    probe();
    // A configuration read is when other software's sleep comes.
    outcome.values.push_back(machine.mmio.Read(machine.pci.ConfigBase() + kUartFunction, 32));
    probe();
  }
  sim::KeepPciUartDecoding(true);
  outcome.trace = machine.trace.Entries();
  outcome.reached = machine.registers.writes;
  for (const sim::RuleBreach &breach : breaches.All())
    outcome.breaches.push_back(sim::ToString(breach));
  return outcome;
}

// The first access at which the two runs part, in the hardware's terms.
std::string FirstDifference(const std::vector<sim::Access> &kept,
                            const std::vector<sim::Access> &walked) {
  for (size_t i = 0; i < kept.size() && i < walked.size(); ++i) {
    if (kept[i] != walked[i])
      return "access " + std::to_string(i) + ": walked " + sim::ToString(walked[i]) + ", kept " +
             sim::ToString(kept[i]);
  }
  return "lengths " + std::to_string(kept.size()) + " and " + std::to_string(walked.size());
}

TEST(PciDecodingKept, AnswersAsAWalkOfTheRegistersWould) {
  const struct {
    const char *name;
    bool memoryBar;
    bool noSoftReset; // false: a wake resets the header, BAR and windows included
    std::optional<unsigned> sleepAfterBursts;
  } cases[] = {
      {"I/O BAR, wakes reset the header", false, false, std::nullopt},
      {"I/O BAR, wakes keep the set-up", false, true, std::nullopt},
      {"memory BAR, wakes reset the header", true, false, std::nullopt},
      {"memory BAR, wakes keep the set-up", true, true, std::nullopt},
      {"other software puts the UART to sleep", false, true, 40},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    sim::TwoBridgeOptions options;
    options.memoryBar = c.memoryBar;
    options.noSoftReset = c.noSoftReset;
    options.uartSleepAfterBursts = c.sleepAfterBursts;
    const ScriptOutcome kept = RunScript(options, true);
    const ScriptOutcome walked = RunScript(options, false);
    EXPECT_TRUE(kept.trace == walked.trace) << FirstDifference(kept.trace, walked.trace);
    EXPECT_EQ(kept.values, walked.values);
    EXPECT_EQ(kept.reached, walked.reached);
    EXPECT_EQ(kept.breaches, walked.breaches);
    // The script both reached the registers and lost them.
    EXPECT_NE(std::count(kept.values.begin(), kept.values.end(), 0), 0);
    EXPECT_GT(kept.reached.size(), 20u);
    EXPECT_LT(kept.reached.size(), kRegisterWrites);
  }
}

} // namespace
} // namespace test
