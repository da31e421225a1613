// The PCI Express side of the simulated machine: the configuration window
// (bus << 20 | device << 15 | function << 12 | register) on the MMIO bus, and
// the topology of bridges and UART functions behind it. A configuration
// access to bus 0 reaches the functions placed there; one to another bus
// goes down through the bridges whose secondary to subordinate bus range
// holds it, as their bus registers say now. An absent function reads all
// ones and ignores writes, and so does one below a bridge in D3hot, which
// forwards no configuration request to its secondary side. An access to a
// function, or through a bridge, inside its recovery time from D3hot is
// lost too, and recorded as a breach: software must wait that time out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <IndustryStandard/Pci.h>

#include "Simulator/Devices/Bus.h"
#include "Simulator/Devices/Pci/PciFunction.h"
#include "Simulator/Devices/Pci/PciUartFunction.h"

namespace sim {

// Whether an access reaches configuration space: the data ports 0xCFC-0xCFF
// of configuration mechanism #1, or the PCI Express window at `windowBase`.
// Inline: a tool tallies every access of a run with it.
bool IsConfigurationAccess(const Access &access, uint64_t windowBase);

class PciExpress {
public:
  static constexpr uint64_t kDefaultConfigBase = 0x80000000;
  static constexpr uint64_t kWindowSize = PCIE_CONFIG_WINDOW_SIZE; // 256 buses of 1 MiB

  PciExpress(MmioBus &mmio, PortBus &ports, uint64_t configBase = kDefaultConfigBase);
  ~PciExpress();
  PciExpress(const PciExpress &) = delete;
  PciExpress &operator=(const PciExpress &) = delete;

  // `parent` null places the function on bus 0, else on the bridge's
  // secondary bus. A (device, function) pair is taken once per bus.
  PciBridge &AddBridge(PciBridge *parent, uint8_t device, uint8_t function,
                       const PciBridgeOptions &options);
  // `uart`, the 16550 behind `registers`, is reset with the function.
  PciUartFunction &AddUart(PciBridge *parent, uint8_t device, uint8_t function,
                           const PciUartFunctionOptions &options, BusDevice &registers,
                           Uart16550 *uart = nullptr);

  // The function a configuration access to (bus, device, function) reaches.
  PciFunction *Find(uint8_t bus, uint8_t device, uint8_t function) const;
  // Every function of the topology in the order it was added, whether or
  // not the bridges' bus numbers route to it now.
  std::vector<const PciFunction *> Functions() const;

  uint64_t ConfigBase() const { return configBase_; }

private:
  struct Placement {
    PciBridge *parent;
    uint8_t device;
    uint8_t function;
    std::unique_ptr<PciFunction> node;
  };

  uint64_t ReadWindow(uint64_t offset, unsigned width);
  void WriteWindow(uint64_t offset, unsigned width, uint64_t value);

  void Place(PciBridge *parent, uint8_t device, uint8_t function,
             std::unique_ptr<PciFunction> node);
  // The function a configuration access at `offset` of the window reaches,
  // or null when it is lost on the way.
  PciFunction *FunctionReached(uint64_t offset, bool write, unsigned width);

  MmioBus &mmio_;
  PortBus &ports_;
  uint64_t configBase_;
  DecodedRange<PciExpress, &PciExpress::ReadWindow, &PciExpress::WriteWindow> window_;
  std::vector<Placement> functions_;
  std::vector<PciUartFunction *> uarts_;
};

inline bool IsConfigurationAccess(const Access &access, uint64_t windowBase) {
  constexpr uint64_t kConfigDataPort = 0xCFC, kConfigDataPorts = 4;
  const bool port = access.kind == AccessKind::PortRead || access.kind == AccessKind::PortWrite;
  // Unsigned: an address below the start wraps above the range.
  if (port)
    return access.address - kConfigDataPort < kConfigDataPorts;
  return access.address - windowBase < PciExpress::kWindowSize;
}

} // namespace sim
