/*
 * Turns a parsed scenario into the simulator's option structures and builds the machine from them.
 * The UART's location is worked out first, from the settings and the scenario, because the device
 * options depend on it. Once the machine, the devices and the PCI model exist, the constructor
 * puts the CMOS, Super I/O, vector and memory contents in place and then adds the PCI functions.
 * Uart() later combines the stored location with the address a PCI UART has at that moment.
 */
#include "Tools/LegacyHookSim/Running/ScenarioMachine.h"

#include <algorithm>

#include "Platform/Host/HostSettings.h"
#include "Tools/LegacyHookSim/HexText.h"

namespace lhs {
namespace {

constexpr uint64_t kCom1Base = 0x3F8;
// Logical device 2 of the Super I/O is COM1; register 0x30 activates it.
constexpr uint8_t kSuperIoActivate = 0x30;

// A setting that yields no value counts as 0, so a missing flag reads as off.
uint64_t Setting(const char *name) {
  return host::GetSetting(name).value_or(0);
}

bool HasPciUart(const MachineDescription &description) {
  return std::any_of(
      description.pci.begin(), description.pci.end(),
      [](const PciFunctionDescription &function) { return function.kind == PciKind::Uart; });
}

// The order of the tests matters, and PlacementOf repeats it: absent first, then a PCI function,
// then MMIO, then a port. A change to one must be made in the other, or the description and the
// simulated placement disagree.
UartLocation LocateUart(const Scenario &scenario) {
  UartLocation location;
  location.mmio = Setting("PcdUartUseMmio") != 0;
  location.base = Setting("PcdUartRegisterBase");
  if (scenario.machine.uart.state == UartState::Absent) {
    location.present = false;
    location.description = "absent";
  } else if (HasPciUart(scenario.machine)) {
    // The base still holds PcdUartRegisterBase here; Uart() replaces it with the function's own
    // register address.
    location.description = "PCI function";
  } else if (location.mmio) {
    location.description = "MMIO " + HexText(location.base);
  } else if (location.base == kCom1Base) {
    location.description = "COM1 of the Super I/O, port 0x3F8";
  } else {
    location.description = "port " + HexText(location.base);
  }
  return location;
}

sim::UartPlacement PlacementOf(const Scenario &scenario, const UartLocation &location) {
  if (!location.present)
    return sim::UartPlacement::Absent;
  // The platform devices give this UART no fixed address; BuildPci hands it to the PCI model
  // instead.
  if (HasPciUart(scenario.machine))
    return sim::UartPlacement::External;
  if (location.mmio)
    return sim::UartPlacement::Mmio;
  // MMIO has been ruled out by now, so a base of 0x3F8 means the Super I/O's port, while 0x2F8,
  // for example, gives a plain port UART.
  return location.base == kCom1Base ? sim::UartPlacement::SuperIoCom1 : sim::UartPlacement::Port;
}

sim::PlatformOptions PlatformOptionsOf(const Scenario &scenario, const UartLocation &location) {
  const UartDescription &uart = scenario.machine.uart;
  sim::PlatformOptions options;
  options.uartPlacement = PlacementOf(scenario, location);
  options.uartBase = location.base;
  options.superIoPresent = scenario.machine.superIo.present;
  options.uart.kind =
      uart.variant == UartVariant::Uart16750 ? sim::UartKind::Uart16750 : sim::UartKind::Uart16550;
  options.uart.programmed = uart.state == UartState::Programmed;
  options.uart.programmedLcr = uart.lcr;
  options.uart.programmedDivisor = uart.divisor;
  options.uart.stuck = uart.state == UartState::Stuck;
  // Without a value in the scenario the model's own default stays.
  if (uart.fifoOffAfterBursts)
    options.uart.fifoOffAfterBursts = *uart.fifoOffAfterBursts;
  options.uart.msr = uart.msr;
  options.uart.pendingBytes = uart.pendingBytes;
  options.timer.counting = scenario.machine.timer.counting;
  return options;
}

sim::Service ServiceNamed(const std::string &call) {
  static const std::pair<const char *, sim::Service> kServices[] = {
      {"LocateProtocol", sim::Service::LocateProtocol},
      {"CreateEvent", sim::Service::CreateEvent},
      {"RegisterProtocolNotify", sim::Service::RegisterProtocolNotify},
      {"SignalEvent", sim::Service::SignalEvent},
      {"LocateHandle", sim::Service::LocateHandle},
      {"HandleProtocol", sim::Service::HandleProtocol},
  };
  for (const auto &[name, service] : kServices) {
    if (call == name)
      return service;
  }
  return sim::Service::Unsupported; // the parser admits no other name
}

sim::MachineOptions MachineOptionsOf(const Scenario &scenario) {
  const MachineDescription &description = scenario.machine;
  sim::MachineOptions options;
  // Unmapped has no case of its own: it falls through to 4 KiB pages, and the test below then
  // marks the level that is not present.
  options.pageTables.mapping =
      description.pageZero.mapping == PageZeroMapping::Page2m   ? sim::PageZeroMapping::Page2M
      : description.pageZero.mapping == PageZeroMapping::Page1g ? sim::PageZeroMapping::Page1G
                                                                : sim::PageZeroMapping::Page4K;
  if (description.pageZero.mapping == PageZeroMapping::Unmapped)
    options.pageTables.notPresentLevel = 2;
  options.pageTables.pageZeroEntry = description.pageZero.entry.value_or(0);
  options.pageTables.readOnlyTables = description.pageZero.tablesReadOnly;
  options.legacyBios = description.legacyBios.present;
  options.bios = description.bios;
  for (const FaultDescription &fault : scenario.bootServiceFaults) {
    sim::BootServiceFault planned{ServiceNamed(fault.call), fault.nth};
    planned.status = fault.status;
    planned.nullInterface = fault.kind == FaultKind::NullInterface;
    options.bootServiceFaults.push_back(planned);
  }
  for (const FaultDescription &fault : description.legacyBios.faults) {
    sim::LegacyBiosFault planned;
    // Any name other than GetLegacyRegion is taken as CopyLegacyRegion, so a further service needs
    // its own case here.
    planned.service = fault.call == "GetLegacyRegion" ? sim::LegacyBiosService::GetLegacyRegion
                                                      : sim::LegacyBiosService::CopyLegacyRegion;
    planned.call = fault.nth;
    planned.status = fault.status;
    // Kinds other than Misalign and Above1MiB become a plain failure with the planned status.
    planned.kind = fault.kind == FaultKind::Misalign    ? sim::LegacyBiosFaultKind::Misaligned
                   : fault.kind == FaultKind::Above1MiB ? sim::LegacyBiosFaultKind::AboveOneMiB
                                                        : sim::LegacyBiosFaultKind::Fail;
    options.legacyBiosFaults.push_back(planned);
  }
  return options;
}

} // namespace

// Members are initialized in the order the header declares them, not the order written here. uart_
// must stay declared before devices_, and devices_ before pci_ and binding_, since each is built
// from the earlier ones. binding_ comes last and is therefore released first, while the devices it
// refers to still exist.
ScenarioMachine::ScenarioMachine(const Scenario &scenario)
    : uart_(LocateUart(scenario)), machine_(MachineOptionsOf(scenario)),
      devices_(PlatformOptionsOf(scenario, uart_)),
      pci_(devices_.mmio, devices_.ports, Setting("PcdPcieConfigBase")),
      binding_(devices_.AsBinding()) {
  PlaceContents(scenario.machine);
  BuildPci(scenario.machine);
}

void ScenarioMachine::PlaceContents(const MachineDescription &description) {
  for (const auto &[index, value] : description.cmos)
    devices_.cmos.SetByte(index, value);
  // Without a Super I/O there are no registers to set, and the two activation values are ignored.
  if (description.superIo.present) {
    devices_.superIo.SetRegister(0x02, kSuperIoActivate, description.superIo.device2Activation);
    devices_.superIo.SetRegister(0x03, kSuperIoActivate, description.superIo.device3Activation);
  }
  // The far pointer takes the offset before the segment, as a vector lies in memory: 1234:5678 is
  // stored as 78 56 34 12.
  for (const auto &[vector, pointer] : description.ivt)
    machine_.SetVector(vector, REAL_MODE_FAR_POINTER{pointer.offset, pointer.segment});
  for (const MemoryBlock &block : description.memory)
    machine_.PlaceFirmwareBytes(block.address, block.bytes);
}

UartLocation ScenarioMachine::Uart() const {
  // Works on a copy and asks the PCI function at each call, so the answer follows its current
  // address and uart_ keeps the configured base.
  UartLocation location = uart_;
  if (pciUart_ != nullptr)
    location.base = pciUart_->RegistersAddress();
  return location;
}

} // namespace lhs
