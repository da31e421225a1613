// The debug serial port on random PCI topologies (loops, a bus claimed
// twice, subordinate below secondary, windows at their edges, 64-bit BARs,
// path entries naming functions that answer all ones) and random UART
// behaviour (all-ones registers, a transmitter that never drains, FIFOs
// switched off mid-write, flow-control lines that never rise). Every call
// must end within its bound in virtual time; a base the discovery returns lies in the
// windows of the whole path; no configuration write reaches a function off
// the path; no assigned BAR, bus number or window is overwritten.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <IndustryStandard/Pci.h>
#include <Library/SerialPortLib.h>
#include <Pcd/PcdRules.h>

#include "Library/SerialPort/SerialPortInternal.h"
#include "Platform/Host/HostSettings.h"
#include "Simulator/Binding.h"
#include "Simulator/Devices/Pci/PciExpress.h"
#include "Simulator/Devices/Platform/PlatformDevices.h"

namespace {

[[noreturn]] void Finding(const std::string &what) {
  std::fprintf(stderr, "serial/PCI fuzzer: %s\n", what.c_str());
  std::abort();
}

constexpr unsigned kMaxBridges = 4;
constexpr size_t kMaxWrite = 48;
// Configuration accesses of one walk of the path, generously: bus numbers,
// windows, six BARs, command and power registers per entry.
constexpr size_t kWalkAccesses = 32 * 8;

uint32_t PickEdge(FuzzedDataProvider &input, std::initializer_list<uint32_t> edges) {
  if (input.ConsumeBool())
    return *(edges.begin() + input.ConsumeIntegralInRange<size_t>(0, edges.size() - 1));
  return input.ConsumeIntegral<uint32_t>();
}

sim::PciFunctionOptions PickFunction(FuzzedDataProvider &input) {
  sim::PciFunctionOptions function;
  function.command = input.ConsumeBool() ? 0 : input.ConsumeIntegral<uint16_t>() & 0x7;
  function.pmcsrOffset = input.ConsumeBool() ? 0x44 : 0;
  function.power = input.PickValueInArray(
      {sim::PciPowerState::D0, sim::PciPowerState::D0, sim::PciPowerState::D3hot});
  return function;
}

sim::PciBridgeOptions PickBridge(FuzzedDataProvider &input) {
  sim::PciBridgeOptions bridge;
  bridge.function = PickFunction(input);
  bridge.secondaryBus = input.ConsumeIntegralInRange<uint8_t>(0, 6);
  bridge.subordinateBus = input.ConsumeIntegralInRange<uint8_t>(0, 6);
  bridge.io32 = input.ConsumeBool();
  bridge.ioBase = PickEdge(input, {0, 0x1000, 0xE000, 0xF000, 0xFFFF000, 0x10000});
  bridge.ioLimit = PickEdge(input, {0xFFF, 0xEFFF, 0xFFFF, 0xFFFFFFFF, 0x0});
  bridge.memoryBase = PickEdge(input, {0, 0xFE000000, 0xFFF00000, 0x100000});
  bridge.memoryLimit = PickEdge(input, {0xFFFFF, 0xFE0FFFFF, 0xFFFFFFFF, 0xFDFFFFFF});
  return bridge;
}

sim::PciUartFunctionOptions PickUart(FuzzedDataProvider &input) {
  sim::PciUartFunctionOptions uart;
  uart.function = PickFunction(input);
  for (size_t i = 0; i < uart.bars.size(); ++i) {
    sim::PciBarOptions &bar = uart.bars[i];
    bar.kind = input.PickValueInArray({sim::PciBarKind::Unused, sim::PciBarKind::Io,
                                       sim::PciBarKind::Memory32, sim::PciBarKind::Memory64});
    if (bar.kind == sim::PciBarKind::Memory64 && i + 1 == uart.bars.size())
      bar.kind = sim::PciBarKind::Memory32;
    const bool io = bar.kind == sim::PciBarKind::Io;
    bar.address = input.ConsumeBool()
                      ? 0
                      : (io ? PickEdge(input, {0x3F8, 0xE000, 0xEFF8, 0xFFF8}) & ~0x7u
                            : PickEdge(input, {0xFE000000, 0xFE0FF000, 0xFFFFF000}) & ~0xFFFu);
    if (bar.kind == sim::PciBarKind::Memory64)
      ++i; // its upper half takes the next slot
  }
  uart.registersBar = input.ConsumeIntegralInRange<unsigned>(0, 5);
  if (uart.bars[uart.registersBar].kind == sim::PciBarKind::Unused)
    uart.bars[uart.registersBar].kind = sim::PciBarKind::Io;
  if (uart.registersBar > 0 && uart.bars[uart.registersBar - 1].kind == sim::PciBarKind::Memory64)
    uart.bars[uart.registersBar - 1].kind = sim::PciBarKind::Memory32;
  return uart;
}

// The serial settings this run uses; nothing if the setter refused one,
// else whether the UART is memory-mapped.
std::optional<bool> PickSettings(FuzzedDataProvider &input, bool pci, bool extendedFifo) {
  host::ResetSettings();
  const uint8_t fifo = input.PickValueInArray<uint8_t>(
      {0x07, 0x01, 0x06, static_cast<uint8_t>(extendedFifo ? 0x27 : 0x07)});
  const bool useMmio = pci && input.ConsumeBool();
  const std::pair<const char *, uint64_t> settings[] = {
      {"PcdUartFifoControl", fifo},
      {"PcdUartHardwareFlowControl", input.ConsumeBool()},
      {"PcdUartDetectCable", input.ConsumeBool()},
      {"PcdUartUseMmio", useMmio},
      // Without a PCI UART the base is the UART's own (or where an absent
      // one would answer); with one it is what an unprogrammed BAR gets.
      {"PcdUartRegisterBase",
       !pci || input.ConsumeBool() ? 0x3F8 : PickEdge(input, {0xE000, 0xFE000000})},
  };
  for (const auto &[name, value] : settings) {
    if (host::SetSetting(name, value))
      return std::nullopt;
  }
  return useMmio;
}

class Topology {
public:
  Topology(sim::PciExpress &pci) : pci_(pci) {}

  void Build(FuzzedDataProvider &input, sim::BusDevice &uartRegisters) {
    if (input.ConsumeBool()) {
      BuildChain(input, uartRegisters);
      return;
    }
    const unsigned bridges = input.ConsumeIntegralInRange<unsigned>(0, kMaxBridges);
    for (unsigned i = 0; i < bridges; ++i) {
      sim::PciBridge *parent = Parent(input);
      const auto [device, function] = Slot(input, parent);
      bridges_.push_back(&pci_.AddBridge(parent, device, function, PickBridge(input)));
    }
    sim::PciBridge *parent = Parent(input);
    const auto [device, function] = Slot(input, parent);
    const sim::PciUartFunctionOptions uart = PickUart(input);
    pci_.AddUart(parent, device, function, uart, uartRegisters);
    NoteBars(uart);
  }

  // A chain of bridges down to the UART, as firmware would number it and
  // nest its windows, with each of those rules broken now and then; the
  // path then names the chain. Random topologies rarely form one.
  void BuildChain(FuzzedDataProvider &input, sim::BusDevice &uartRegisters) {
    const unsigned depth = input.ConsumeIntegralInRange<unsigned>(1, kMaxBridges);
    uint64_t ioFirst = 0xC000, ioLast = 0xFFFF;
    uint64_t memoryFirst = 0xF0000000, memoryLast = 0xFEFFFFFF;
    sim::PciBridge *parent = nullptr;
    for (unsigned i = 0; i < depth; ++i) {
      sim::PciBridgeOptions bridge = PickBridge(input);
      if (input.ConsumeIntegralInRange<unsigned>(0, 7) != 0) {
        bridge.secondaryBus = static_cast<uint8_t>(i + 1);
        bridge.subordinateBus = static_cast<uint8_t>(depth);
      }
      if (input.ConsumeIntegralInRange<unsigned>(0, 7) != 0) {
        bridge.ioBase = static_cast<uint32_t>(Within(input, ioFirst, ioLast, 0xFFF));
        bridge.ioLimit = static_cast<uint32_t>(Within(input, bridge.ioBase, ioLast, 0xFFF) | 0xFFF);
        bridge.memoryBase = static_cast<uint32_t>(Within(input, memoryFirst, memoryLast, 0xFFFFF));
        bridge.memoryLimit =
            static_cast<uint32_t>(Within(input, bridge.memoryBase, memoryLast, 0xFFFFF) | 0xFFFFF);
      }
      ioFirst = bridge.ioBase, ioLast = bridge.ioLimit;
      memoryFirst = bridge.memoryBase, memoryLast = bridge.memoryLimit;
      const auto [device, function] = Slot(input, parent);
      parent = &pci_.AddBridge(parent, device, function, bridge);
      bridges_.push_back(parent);
      chain_.push_back({device, function, static_cast<uint16_t>(input.ConsumeBool() ? 0x44 : 0)});
    }
    sim::PciUartFunctionOptions uart = PickUart(input);
    sim::PciBarOptions &bar = uart.bars[uart.registersBar];
    if (bar.kind != sim::PciBarKind::Memory64 && input.ConsumeBool()) {
      bar.address = bar.kind == sim::PciBarKind::Io ? Within(input, ioFirst, ioLast, 0x7)
                                                    : Within(input, memoryFirst, memoryLast, 0xFFF);
    }
    const auto [device, function] = Slot(input, parent);
    pci_.AddUart(parent, device, function, uart, uartRegisters);
    NoteBars(uart);
    chain_.push_back({device, function, static_cast<uint16_t>(input.ConsumeBool() ? 0x44 : 0)});
  }

  // Path entries, without the terminator: mostly slots that hold
  // something, sometimes empty ones.
  std::vector<UART_PCI_PATH_ENTRY> PickPath(FuzzedDataProvider &input) const {
    std::vector<UART_PCI_PATH_ENTRY> path;
    if (!chain_.empty())
      return chain_;
    const unsigned entries = input.ConsumeIntegralInRange<unsigned>(1, kMaxBridges + 1);
    for (unsigned i = 0; i < entries; ++i) {
      UART_PCI_PATH_ENTRY entry{};
      if (!slots_.empty() && input.ConsumeIntegralInRange<unsigned>(0, 7) != 0) {
        const auto &slot = slots_[input.ConsumeIntegralInRange<size_t>(0, slots_.size() - 1)];
        entry.Device = std::get<1>(slot);
        entry.Function = std::get<2>(slot);
      } else {
        entry.Device = input.ConsumeIntegralInRange<uint8_t>(0, 0x1F);
        entry.Function = input.ConsumeIntegralInRange<uint8_t>(0, 7);
      }
      entry.PowerManagementOffset = input.ConsumeBool() ? 0x44 : 0;
      path.push_back(entry);
    }
    return path;
  }

  // The addresses the UART's BARs were programmed with: the discovery takes
  // the first of the kind it asks for, whichever holds the registers.
  const std::vector<uint64_t> &UartBars() const { return uartBars_; }

private:
  // An address in [first, last] with the bits of `align` clear, or
  // anywhere now and then.
  static uint64_t Within(FuzzedDataProvider &input, uint64_t first, uint64_t last, uint64_t align) {
    if (last < first || input.ConsumeIntegralInRange<unsigned>(0, 15) == 0)
      return input.ConsumeIntegral<uint32_t>() & ~align;
    return std::max(input.ConsumeIntegralInRange<uint64_t>(first, last) & ~align, first & ~align);
  }

  sim::PciBridge *Parent(FuzzedDataProvider &input) const {
    const size_t pick = input.ConsumeIntegralInRange<size_t>(0, bridges_.size());
    return pick == bridges_.size() ? nullptr : bridges_[pick];
  }
  std::pair<uint8_t, uint8_t> Slot(FuzzedDataProvider &input, sim::PciBridge *parent) {
    // The slot asked for, or the next free one after it (there are 64
    // per bus and fewer functions than that).
    const unsigned first = input.ConsumeIntegralInRange<unsigned>(0, 63);
    for (unsigned k = 0;; ++k) {
      const uint8_t device = static_cast<uint8_t>(((first + k) % 64) >> 1);
      const uint8_t function = static_cast<uint8_t>((first + k) & 1);
      if (taken_.insert({parent, device, function}).second) {
        slots_.push_back({parent, device, function});
        return {device, function};
      }
    }
  }

  void NoteBars(const sim::PciUartFunctionOptions &uart) {
    for (const sim::PciBarOptions &bar : uart.bars) {
      if (bar.kind != sim::PciBarKind::Unused)
        uartBars_.push_back(bar.address);
    }
  }

  sim::PciExpress &pci_;
  std::vector<uint64_t> uartBars_;
  std::vector<sim::PciBridge *> bridges_;
  std::set<std::tuple<sim::PciBridge *, uint8_t, uint8_t>> taken_;
  std::vector<UART_PCI_PATH_ENTRY> chain_;
  std::vector<std::tuple<sim::PciBridge *, uint8_t, uint8_t>> slots_;
};

// Whether UART registers at `address` would lie over what the platform's
// own devices answer: the timer, CMOS, the 8259s, the configuration ports
// and the Super I/O, or the configuration window. Such a machine runs
// nothing (the stopwatch's control word would reach the UART's LCR, a CMOS
// read its interrupt enable register), so it is not one to fuzz. The
// address is taken as it is and as a BAR holds it, in either space: an I/O
// BAR keeps 8 bytes' alignment and reaches a 16-bit port, a memory BAR 4
// KiB's in 32 bits.
bool OverPlatformDevices(uint64_t address, uint64_t configBase) {
  const std::pair<uint64_t, uint64_t> taken[] = {
      {sim::Pit8254::kCounterPorts, sim::Pit8254::kCounterPortCount},
      {sim::Pit8254::kPortB, 1},
      {sim::Cmos::kIndexPort, sim::Cmos::kPortCount},
      {R_8259_MASTER_COMMAND, sim::Pic8259::kPortCount},
      {R_8259_SLAVE_COMMAND, sim::Pic8259::kPortCount},
      {sim::ConfigPorts::kAddressPort, sim::ConfigPorts::kPortCount},
      {sim::SuperIo::kIndexPort, sim::SuperIo::kPortCount},
      {configBase, sim::PciExpress::kWindowSize},
  };
  for (const uint64_t base : {address, address & 0xFFF8, address & 0xFFFFF000}) {
    const uint64_t last = base + sim::uart::kRegisterCount - 1;
    for (const auto &[first, count] : taken) {
      if (base <= first + count - 1 && last >= first)
        return true;
    }
  }
  return false;
}

// Reads configuration space as an access would: all ones where nothing answers.
uint64_t Config(const sim::PciExpress &pci, uint8_t bus, uint8_t device, uint8_t function,
                unsigned reg, unsigned width) {
  const sim::PciFunction *found = pci.Find(bus, device, function);
  if (found == nullptr)
    return width == 32 ? 0xFFFFFFFF : (width == 16 ? 0xFFFF : 0xFF);
  return found->ConfigRead(reg, width);
}

struct PathStep {
  uint8_t bus, device, function;
};

// The functions the path names, as the discovery addresses them now.
std::vector<PathStep> ResolvePath(const sim::PciExpress &pci,
                                  const std::vector<UART_PCI_PATH_ENTRY> &path) {
  std::vector<PathStep> steps;
  uint8_t bus = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    const PathStep step{bus, static_cast<uint8_t>(path[i].Device & 0x1F),
                        static_cast<uint8_t>(path[i].Function & 0x7)};
    steps.push_back(step);
    bus = static_cast<uint8_t>(
        Config(pci, step.bus, step.device, step.function, PCI_CFG_SECONDARY_BUS, 8));
  }
  return steps;
}

// The bridge's window of the kind asked for, in bytes, both ends inclusive.
sim::AddressRange Window(const sim::PciExpress &pci, const PathStep &s, bool memory) {
  if (memory) {
    const uint64_t base = Config(pci, s.bus, s.device, s.function, PCI_CFG_MEMORY_BASE, 16);
    const uint64_t limit = Config(pci, s.bus, s.device, s.function, PCI_CFG_MEMORY_LIMIT, 16);
    return {(base & 0xFFF0) << 16, ((limit & 0xFFF0) << 16) | 0xFFFFF};
  }
  const uint64_t base = Config(pci, s.bus, s.device, s.function, PCI_CFG_IO_BASE, 8);
  const uint64_t limit = Config(pci, s.bus, s.device, s.function, PCI_CFG_IO_LIMIT, 8);
  const uint64_t upperBase =
      (base & 1) ? Config(pci, s.bus, s.device, s.function, PCI_CFG_IO_BASE_UPPER16, 16) : 0;
  const uint64_t upperLimit =
      (limit & 1) ? Config(pci, s.bus, s.device, s.function, PCI_CFG_IO_LIMIT_UPPER16, 16) : 0;
  return {(upperBase << 16) | ((base >> 4) << 12),
          (upperLimit << 16) | ((limit >> 4) << 12) | 0xFFF};
}

void CheckBaseInsideThePath(const sim::PciExpress &pci,
                            const std::vector<UART_PCI_PATH_ENTRY> &path, uint64_t base,
                            bool memory) {
  if (base == 0)
    return;
  if (base > (memory ? 0xFFFFFFFFull : 0xFFFFull))
    Finding("base outside the window of bus 0");
  const std::vector<PathStep> steps = ResolvePath(pci, path);
  for (size_t i = 0; i + 1 < steps.size(); ++i) {
    if (!Window(pci, steps[i], memory).Contains(base, base))
      Finding("base outside the window of path entry " + std::to_string(i));
  }
}

// Registers the discovery may never change: BARs that hold a base, bus
// numbers and windows of bridges; 32-bit words per function, in a fixed
// order, with whether each must stay. A function whose wake from D3hot
// reset its header (No_Soft_Reset clear) lost them to the hardware, not to
// the driver, so its words count only while it has not been reset.
struct Word {
  uint64_t value;
  bool kept;
  uint64_t wakeResets;
};
std::vector<Word> Registers(const sim::PciExpress &pci) {
  std::vector<Word> words;
  for (const sim::PciFunction *found : pci.Functions()) {
    const bool bridge = (found->ConfigRead(PCI_CFG_HEADER_TYPE, 8) & 0x7F) == 1;
    for (unsigned reg = PCI_CFG_BAR0; reg < 0x34; reg += 4) {
      const uint64_t value = found->ConfigRead(reg, 32);
      words.push_back(
          {value,
           bridge ? reg >= PCI_CFG_PRIMARY_BUS : (reg < 0x28 && (value & ~uint64_t{0xF}) != 0),
           found->WakeResets()});
    }
  }
  return words;
}

void CheckAssignedKept(const std::vector<Word> &before, const std::vector<Word> &after) {
  if (before.size() != after.size())
    Finding("functions appeared or vanished");
  for (size_t i = 0; i < before.size(); ++i) {
    const bool reset = after[i].wakeResets != before[i].wakeResets;
    if (before[i].kept && !reset && after[i].value != before[i].value)
      Finding("an assigned BAR, bus number or window changed");
  }
}

void CheckWritesOnThePath(const sim::PciExpress &pci, const std::vector<sim::Access> &writes,
                          const std::vector<UART_PCI_PATH_ENTRY> &path) {
  std::set<const sim::PciFunction *> onPath;
  for (const PathStep &step : ResolvePath(pci, path))
    onPath.insert(pci.Find(step.bus, step.device, step.function));
  const uint64_t base = pci.ConfigBase();
  for (const sim::Access &access : writes) {
    if (access.kind != sim::AccessKind::MmioWrite || access.address < base ||
        access.address - base >= sim::PciExpress::kWindowSize)
      continue;
    const uint64_t address = access.address - base;
    const sim::PciFunction *target =
        pci.Find(static_cast<uint8_t>(address >> 20), (address >> 15) & 0x1F, (address >> 12) & 7);
    if (target != nullptr && onPath.count(target) == 0)
      Finding("configuration write to a function off the path");
  }
}

// Virtual time a call may take: every wait may run to its limit (twice the
// drain of a full burst at the slowest rate, read every so many polls),
// every walk may wake each function of the path and sit out its 10 ms of
// recovery, and the accesses of the walk take their own time.
void CheckBound(uint64_t elapsedNs, size_t waits, size_t walks, size_t pathLength,
                uint64_t accessNs, const char *call) {
  constexpr uint64_t kNsPerSecond = 1'000'000'000;
  constexpr uint64_t kRecoveryNs = 10'000'000;
  const uint64_t burst =
      PcdUartBurstSize(static_cast<UINT8>(*host::GetSetting("PcdUartFifoControl")),
                       static_cast<UINT32>(*host::GetSetting("PcdUartExtendedTxFifoSize")));
  const uint64_t waitNs =
      burst * UART_LONGEST_FRAME_BITS * UART_WAIT_MARGIN * kNsPerSecond / UART_SLOWEST_RATE +
      (UART_POLLS_PER_TIMER_READING + 16) * accessNs;
  const uint64_t walkNs =
      kWalkAccesses * accessNs + (pathLength + 1) * (kRecoveryNs + 64 * accessNs);
  const uint64_t bound = waits * waitNs + walks * walkNs + 64 * accessNs;
  if (elapsedNs > bound)
    Finding(std::string(call) + " took " + std::to_string(elapsedNs) + " ns, beyond " +
            std::to_string(bound));
}

// Whether the peer's lines, which it holds for good, never allow a byte
// under the flow-control settings in force: with cable detection a byte
// needs DSR and CTS, without it only DSR without CTS holds it back.
bool BlockedByFlowControl(uint8_t msr) {
  if (*host::GetSetting("PcdUartHardwareFlowControl") == 0)
    return false;
  const bool present = (msr & sim::uart::kMsrDsr) != 0, clear = (msr & sim::uart::kMsrCts) != 0;
  if (*host::GetSetting("PcdUartDetectCable") != 0)
    return !(present && clear);
  return present && !clear;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider input(data, size);
  const bool pci = input.ConsumeBool();
  sim::PlatformOptions platform;
  platform.uartPlacement =
      pci ? sim::UartPlacement::External
          : input.PickValueInArray({sim::UartPlacement::SuperIoCom1, sim::UartPlacement::Absent});
  platform.uart.kind = input.ConsumeBool() ? sim::UartKind::Uart16750 : sim::UartKind::Uart16550;
  platform.uart.programmed = input.ConsumeBool();
  platform.uart.stuck = input.ConsumeIntegralInRange<unsigned>(0, 7) == 0;
  if (input.ConsumeBool())
    platform.uart.fifoOffAfterBursts = input.ConsumeIntegralInRange<unsigned>(0, 4);
  platform.uart.msr = input.ConsumeIntegral<uint8_t>() & 0x30;
  platform.cmosRateSelect = input.ConsumeIntegral<uint8_t>();
  platform.accessCostNs = 1000;
  sim::PlatformDevices devices(platform);
  // Of the accesses only the MMIO writes are read back (for the
  // configuration writes): the thousands of polls are counted, not kept.
  std::vector<sim::Access> mmioWrites;
  devices.trace.KeepEntries(false);
  devices.trace.AddListener(
      [&mmioWrites](const sim::Access &access) { mmioWrites.push_back(access); },
      {sim::AccessKind::MmioWrite});
  sim::PciExpress express(devices.mmio, devices.ports);
  Topology topology(express);
  if (pci)
    topology.Build(input, devices.uart);
  const std::optional<bool> memory =
      PickSettings(input, pci, platform.uart.kind == sim::UartKind::Uart16750);
  if (!memory)
    return 0;
  std::vector<UART_PCI_PATH_ENTRY> path;
  if (pci) {
    path = topology.PickPath(input);
    if (host::SetUartPciDevicePath(path))
      return 0;
    // Where the driver may look for the registers: a BAR as programmed, or
    // the base the discovery gives an unprogrammed one.
    std::vector<uint64_t> bases = topology.UartBars();
    bases.push_back(*host::GetSetting("PcdUartRegisterBase"));
    for (const uint64_t base : bases) {
      if (OverPlatformDevices(base, express.ConfigBase()))
        return 0;
    }
  }
  // Read below: the UART's rules are the findings here (the walk's
  // accesses to functions a random topology lacks are not, yet).
  sim::RuleBreaches breaches;
  sim::ScopedBinding logBinding({.breaches = &breaches});
  sim::ScopedBinding binding(devices.AsBinding());
  const std::vector<Word> assigned = Registers(express);

  const uint64_t accessNs = devices.ports.AccessCostNs();
  uint64_t mark = devices.clock.Now();
  SerialPortInitialize();
  CheckBound(devices.clock.Now() - mark, 1, 1, path.size(), accessNs, "SerialPortInitialize");
  // A UART that never drains, or flow control whose lines never let a byte
  // go, makes every write wait out its whole bound on a machine that
  // nothing else changes: the serial code keeps no state between calls, so
  // a third write repeats the second's time-out, path for path, at tens of
  // thousands of polls. Such a machine gets two writes at most, which still
  // try a write after a timed-out one.
  const bool cannotSend = platform.uart.stuck || BlockedByFlowControl(platform.uart.msr);
  const unsigned writes =
      std::min(input.ConsumeIntegralInRange<unsigned>(0, 3), cannotSend ? 2u : 3u);
  for (unsigned w = 0; w < writes; ++w) {
    std::vector<uint8_t> bytes =
        input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, kMaxWrite));
    const size_t bursts = bytes.size(); // at most one per byte
    mark = devices.clock.Now();
    const UINTN result = SerialPortWrite(bytes.data(), bytes.size());
    if (result != 0 && result != bytes.size())
      Finding("write counted part of its bytes");
    CheckBound(devices.clock.Now() - mark, 2 + bursts + bytes.size(), 2 + bursts, path.size(),
               accessNs, "SerialPortWrite");
  }
  const uint64_t base = LocateUartBase();
  if (pci) {
    CheckBaseInsideThePath(express, path, base, *memory);
    CheckWritesOnThePath(express, mmioWrites, path);
    CheckAssignedKept(assigned, Registers(express));
  }
  devices.uart.FinishTransmission();
  for (const sim::RuleBreach &breach : breaches.All()) {
    if (breach.device == "UART")
      Finding("the UART saw a broken hardware rule: " + sim::Describe(breach));
  }
  return 0;
}
