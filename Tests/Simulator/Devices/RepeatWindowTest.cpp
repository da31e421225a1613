// What ends a kept answer (Simulator/Devices/RepeatWindow.h). Each case
// polls one register of COM1 until the bus serves the read from its kept
// answer, then changes the machine in one of the ways that may change the
// answer without a bus write, and polls again; the whole script runs with
// kept answers and with every read asked of its device, and the values
// read, the trace and the breach log must be the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Simulator/Binding.h"
#include "Simulator/Devices/Pci/PciExpress.h"
#include "Simulator/Devices/Pci/PciRegisters.h"
#include "Simulator/Devices/Platform/PlatformDevices.h"
#include "Simulator/Devices/Uart/UartRegisters.h"

namespace test {
namespace {

using namespace sim::uart;

constexpr uint64_t kPmcsr = 0x44;

// Claims that its answer holds, yet breaks a rule at every read: the breach
// being recorded, not the device's word, ends the window.
class BreachingRegister : public sim::BusDevice {
public:
  uint64_t Read(uint64_t, unsigned) override {
    sim::RecordRuleBreach("test", "read of a register that must not be read");
    return 0x5A;
  }
  void Write(uint64_t, unsigned, uint64_t) override {}
  uint64_t SameAnswerUntilNs(uint64_t, unsigned) const override { return sim::kSameForever; }
};

// COM1 decoded and programmed, as earlier firmware leaves it, with a log
// of its own: some scripts break rules on purpose, and both runs' logs are
// compared. The devices a case maps over COM1 are at hand.
struct Rig {
  static sim::PlatformOptions Options() {
    sim::PlatformOptions options;
    options.serialEnabledByEarlierFirmware = true;
    options.uart.programmed = true;
    return options;
  }
  void Poll(uint64_t offset, unsigned times, unsigned width = 8) {
    for (unsigned i = 0; i < times; ++i)
      values.push_back(devices.ports.Read(kCom1Base + offset, width));
  }
  sim::RuleBreaches breaches;
  sim::ScopedBinding logBinding{{.breaches = &breaches}};
  sim::PlatformDevices devices{Options()};
  sim::ScopedBinding binding{devices.AsBinding()};
  sim::Uart16550 other{devices.clock}; // in its reset state
  BreachingRegister breaching;
  std::optional<sim::PciExpress> pci;
  std::vector<uint64_t> values;
};

// A PCI UART (`other`) whose I/O BAR of `barSize` bytes holds COM1's ports:
// at 8 bytes its registers lie over COM1's, at 16 (aligned to 0x3F0) the
// part of the BAR past its registers does.
void MapPciUartOverCom1(Rig &rig, sim::PciPowerState power, uint64_t barSize) {
  sim::PciUartFunctionOptions options;
  options.function.command = sim::pci::kCommandIo;
  options.function.pmcsrOffset = kPmcsr;
  options.function.power = power;
  options.function.noSoftReset = true;
  options.bars[0] = {sim::PciBarKind::Io, kCom1Base, barSize};
  rig.other.Write(kScratch, 8, 0x22);
  rig.pci.emplace(rig.devices.mmio, rig.devices.ports);
  rig.pci->AddUart(nullptr, 3, 0, options, rig.other, &rig.other);
}

// Woken from D3hot by a PMCSR write: COM1 answers until the function's
// 10 ms of recovery are over, then the function does, with nothing written
// in between.
void WakePciUartOverCom1(Rig &rig) {
  MapPciUartOverCom1(rig, sim::PciPowerState::D3hot, 8);
  rig.devices.mmio.Write(rig.pci->ConfigBase() + (3 << 15) + kPmcsr, 16, 0); // D0
}

struct Outcome {
  std::vector<uint64_t> values;
  std::vector<sim::Access> trace;
  std::vector<std::string> breaches;
  uint64_t servedBefore; // reads served from kept answers before the change
  uint64_t servedAfter;  // and after it
};

TEST(RepeatWindow, EndsWhereTheAnswerMayChange) {
  const struct {
    const char *what;
    uint64_t polled; // before and after the change
    std::function<void(Rig &)> change;
    unsigned pollsAfter = 5;
    bool answerChanges = true;
    bool keptAfter = true; // false: nothing claims the register after the change
  } cases[] = {
      {"the frame on the line ends", kLsr,
       [](Rig &rig) { rig.devices.ports.Write(kCom1Base + kThr, 8, 'A'); }, 200},
      {"the peer raises CTS", kMsr, [](Rig &rig) { rig.devices.uart.SetModemStatus(0x30); }},
      {"a change of modem status is scheduled by reads", kMsr,
       [](Rig &rig) { rig.devices.uart.ScheduleModemStatus(2, 0x30); }},
      {"other software writes LCR directly", kLcr,
       [](Rig &rig) { rig.devices.uart.Write(kLcr, 8, 0x1B); }},
      {"the UART is reset", kLcr, [](Rig &rig) { rig.devices.uart.Reset(); }},
      {"the LPC bridge stops decoding COM1", kLsr,
       [](Rig &rig) { rig.devices.lpc.SetDecode(0, 0); }, 5, true, false},
      {"the Super I/O deactivates COM1", kLsr,
       [](Rig &rig) { rig.devices.superIo.SetRegister(0x02, sim::SuperIo::kActivate, 0); }, 5, true,
       false},
      {"a mapping comes over the register", kLcr,
       [](Rig &rig) { rig.devices.ports.Map(kCom1Base, kRegisterCount, rig.other); }},
      {"a PCI function's recovery from D3hot ends", kScratch, WakePciUartOverCom1, 10'100},
      {"a BAR larger than the UART comes over COM1", kLsr,
       [](Rig &rig) { MapPciUartOverCom1(rig, sim::PciPowerState::D0, 16); }},
      {"a read that breaks a rule is asked each time", kScratch,
       [](Rig &rig) { rig.Poll(kLsr, 3, 16); }, 5, false},
      {"a device that says its answer holds breaks a rule", kLcr,
       [](Rig &rig) {
         rig.devices.ports.Map(kCom1Base + kScratch, 1, rig.breaching);
         rig.Poll(kScratch, 3);
       },
       5, false},
  };
  for (const auto &c : cases) {
    auto run = [&c](bool keepAnswers) {
      sim::ServeRepeatedReads(keepAnswers);
      Rig rig;
      const uint64_t start = sim::RepeatedReadsServed();
      rig.Poll(c.polled, 5);
      const uint64_t changed = sim::RepeatedReadsServed();
      c.change(rig);
      rig.Poll(c.polled, c.pollsAfter);
      sim::ServeRepeatedReads(true);
      Outcome outcome{rig.values,
                      rig.devices.trace.Entries(),
                      {},
                      changed - start,
                      sim::RepeatedReadsServed() - changed};
      for (const sim::RuleBreach &breach : rig.breaches.All())
        outcome.breaches.push_back(sim::ToString(breach));
      return outcome;
    };
    const Outcome kept = run(true);
    const Outcome asked = run(false);
    EXPECT_EQ(kept.values, asked.values) << c.what;
    EXPECT_EQ(kept.trace, asked.trace) << c.what;
    EXPECT_EQ(kept.breaches, asked.breaches) << c.what;
    EXPECT_GT(kept.servedBefore, 0u) << c.what << ": no answer was kept before the change";
    EXPECT_EQ(kept.servedAfter > 0, c.keptAfter) << c.what << ": after the change";
    EXPECT_EQ(asked.servedBefore + asked.servedAfter, 0u) << c.what;
    if (c.answerChanges) {
      const auto &values = asked.values;
      EXPECT_NE(std::adjacent_find(values.begin(), values.end(), std::not_equal_to<>()),
                values.end())
          << c.what << ": the change was not seen";
    }
  }
}

// With nothing keeping the trace and no listener of reads, a served read is
// only counted; the totals, the listener of writes and the values read are
// as when every read is asked of its device.
TEST(RepeatWindow, AReadNobodyWatchesIsStillCounted) {
  struct Seen {
    std::vector<uint64_t> values;
    std::vector<sim::Access> writes;
    std::array<size_t, 4> counts;
    size_t total;
    uint64_t served;
  };
  auto run = [](bool keepAnswers) {
    sim::ServeRepeatedReads(keepAnswers);
    Rig rig;
    Seen seen{};
    rig.devices.trace.KeepEntries(false);
    rig.devices.trace.AddListener(
        [&seen](const sim::Access &access) { seen.writes.push_back(access); },
        {sim::AccessKind::PortWrite});
    const uint64_t start = sim::RepeatedReadsServed();
    for (const char byte : std::string("AB")) {
      rig.devices.ports.Write(kCom1Base + kThr, 8, static_cast<uint8_t>(byte));
      rig.Poll(kLsr, 300);
    }
    sim::ServeRepeatedReads(true);
    seen.values = rig.values;
    for (const sim::AccessKind kind : {sim::AccessKind::PortRead, sim::AccessKind::PortWrite,
                                       sim::AccessKind::MmioRead, sim::AccessKind::MmioWrite})
      seen.counts[static_cast<size_t>(kind)] = rig.devices.trace.Count(kind);
    seen.total = rig.devices.trace.Total();
    seen.served = sim::RepeatedReadsServed() - start;
    return seen;
  };
  const Seen kept = run(true);
  const Seen asked = run(false);
  EXPECT_GT(kept.served, 0u);
  EXPECT_EQ(asked.served, 0u);
  EXPECT_EQ(kept.values, asked.values);
  EXPECT_EQ(kept.counts, asked.counts);
  EXPECT_EQ(kept.total, asked.total);
  EXPECT_EQ(kept.total, 602u);
  EXPECT_EQ(kept.writes, (std::vector<sim::Access>{sim::PortWrite(8, kCom1Base + kThr, 'A'),
                                                   sim::PortWrite(8, kCom1Base + kThr, 'B')}));
}

} // namespace
} // namespace test
