// The scenario's PCI functions as the PCI Express model builds them: each
// below the bridge whose secondary bus is its bus, parents first.
#include <map>

#include "Tools/LegacyHookSim/Running/ScenarioMachine.h"

namespace lhs {
namespace {

sim::PciFunctionOptions FunctionOptions(const PciFunctionDescription &description) {
  sim::PciFunctionOptions options;
  options.command = description.command;
  options.pmcsrOffset = description.pmOffset;
  options.power = static_cast<sim::PciPowerState>(description.powerState);
  options.noSoftReset = description.noSoftReset;
  return options;
}

// The window registers hold address bits 15-12 (I/O) and 31-20 (memory);
// the model takes the addresses they stand for.
sim::PciBridgeOptions BridgeOptions(const PciFunctionDescription &description) {
  sim::PciBridgeOptions options;
  options.function = FunctionOptions(description);
  options.secondaryBus = description.secondary;
  options.subordinateBus = description.subordinate;
  options.io32 = (description.ioBase & 0x0F) == 0x01;
  const uint32_t upperBase =
      options.io32 ? static_cast<uint32_t>(description.ioBaseUpper) << 16 : 0;
  const uint32_t upperLimit =
      options.io32 ? static_cast<uint32_t>(description.ioLimitUpper) << 16 : 0;
  options.ioBase = upperBase | (static_cast<uint32_t>(description.ioBase & 0xF0) << 8);
  options.ioLimit = upperLimit | (static_cast<uint32_t>(description.ioLimit & 0xF0) << 8) | 0xFFF;
  options.memoryBase = static_cast<uint32_t>(description.memBase & 0xFFF0) << 16;
  options.memoryLimit = (static_cast<uint32_t>(description.memLimit & 0xFFF0) << 16) | 0xFFFFF;
  return options;
}

sim::PciBarKind BarKindOf(BarKind kind) {
  switch (kind) {
  case BarKind::Io:
    return sim::PciBarKind::Io;
  case BarKind::Memory32:
    return sim::PciBarKind::Memory32;
  case BarKind::Memory64:
    return sim::PciBarKind::Memory64;
  case BarKind::Unused:
    break;
  }
  return sim::PciBarKind::Unused;
}

// The UART's registers sit behind the first BAR of the kind the driver looks
// for (memory with PcdUartUseMmio, else I/O), or the first implemented one.
unsigned RegistersBar(const PciFunctionDescription &description, bool mmio) {
  for (unsigned pass = 0; pass < 2; ++pass) {
    for (unsigned i = 0; i < description.bars.size(); ++i) {
      const BarKind kind = description.bars[i].kind;
      if (kind == BarKind::Unused)
        continue;
      if (pass == 1 || (kind == BarKind::Io) != mmio)
        return i;
    }
  }
  return 0;
}

sim::PciUartFunctionOptions UartOptions(const PciFunctionDescription &description, bool mmio) {
  sim::PciUartFunctionOptions options;
  options.function = FunctionOptions(description);
  for (size_t i = 0; i < description.bars.size(); ++i)
    options.bars[i] = {BarKindOf(description.bars[i].kind), description.bars[i].address, 0};
  options.registersBar = RegistersBar(description, mmio);
  options.sleepAfterBursts = description.sleepAfterBursts;
  return options;
}

} // namespace

void ScenarioMachine::BuildPci(const MachineDescription &description) {
  std::map<uint8_t, sim::PciBridge *> bridgeTo; // secondary bus -> bridge
  std::vector<bool> built(description.pci.size(), false);
  // The parser has checked that every bus leads up to bus 0 without a loop,
  // so each pass builds at least one more function.
  for (size_t pass = 0; pass <= description.pci.size(); ++pass) {
    for (size_t i = 0; i < description.pci.size(); ++i) {
      const PciFunctionDescription &function = description.pci[i];
      if (built[i] || (function.bus != 0 && !bridgeTo.contains(function.bus)))
        continue;
      sim::PciBridge *parent = function.bus == 0 ? nullptr : bridgeTo[function.bus];
      if (function.kind == PciKind::Bridge) {
        bridgeTo[function.secondary] =
            &pci_.AddBridge(parent, function.device, function.function, BridgeOptions(function));
      } else {
        const sim::PciUartFunctionOptions options = UartOptions(function, uart_.mmio);
        pciUart_ = &pci_.AddUart(parent, function.device, function.function, options, devices_.uart,
                                 &devices_.uart);
        uart_.mmio = options.bars[options.registersBar].kind != sim::PciBarKind::Io;
        uart_.description = "PCI " + std::to_string(function.bus) + ":" +
                            std::to_string(function.device) + "." +
                            std::to_string(function.function);
      }
      built[i] = true;
    }
  }
}

} // namespace lhs
