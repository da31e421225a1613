// The simulated machine a scenario describes: memory, processor, page
// tables, firmware and Legacy BIOS model, the PC's devices around the debug
// UART and the PCI Express topology, all bound for the host platform
// backend while the object lives. Build it after the settings are in place:
// where the UART sits follows from them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Simulator/Devices/Pci/PciExpress.h"
#include "Simulator/Devices/Platform/PlatformDevices.h"
#include "Simulator/Machine/Machine.h"
#include "Tools/LegacyHookSim/Parsing/Scenario.h"

namespace lhs {

struct UartLocation {
  bool present = true;
  bool mmio = false;
  uint64_t base = 0x3F8;
  std::string description;
};

class ScenarioMachine {
public:
  explicit ScenarioMachine(const Scenario &scenario);
  ScenarioMachine(const ScenarioMachine &) = delete;
  ScenarioMachine &operator=(const ScenarioMachine &) = delete;

  sim::Machine &Machine() { return machine_; }
  // Every rule broken on the machine, by the driver or by what an
  // invocation ran; the tool reads and reports this log itself.
  sim::RuleBreaches &Breaches() { return breaches_; }
  sim::PlatformDevices &Devices() { return devices_; }
  sim::PciExpress &Pci() { return pci_; }
  // Where the debug UART answers at the end of the run.
  UartLocation Uart() const;

private:
  void PlaceContents(const MachineDescription &description);
  void BuildPci(const MachineDescription &description);

  sim::RuleBreaches breaches_;
  sim::ScopedBinding logBinding_{{.breaches = &breaches_}};
  UartLocation uart_;
  sim::Machine machine_;
  sim::PlatformDevices devices_;
  sim::PciExpress pci_;
  sim::PciUartFunction *pciUart_ = nullptr;
  sim::ScopedBinding binding_;
};

} // namespace lhs
