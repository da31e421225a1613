// The PCI Express side of the simulated machine: the configuration window
// (bus << 20 | device << 15 | function << 12 | register) on the MMIO bus, and
// the topology of bridges and UART functions behind it. A configuration
// access to bus 0 reaches the functions placed there; one to another bus
// goes down through the bridges whose secondary to subordinate bus range
// holds it, as their bus registers say now. An absent function reads all
// ones and ignores writes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Simulator/Devices/Bus.h"
#include "Simulator/Devices/Pci/PciFunction.h"
#include "Simulator/Devices/Pci/PciUartFunction.h"

namespace sim {

class PciExpress {
public:
  static constexpr uint64_t kDefaultConfigBase = 0x80000000;
  static constexpr uint64_t kWindowSize = 256ULL << 20; // 256 buses of 1 MiB

  PciExpress(MmioBus &mmio, PortBus &ports, uint64_t configBase = kDefaultConfigBase);
  ~PciExpress();
  PciExpress(const PciExpress &) = delete;
  PciExpress &operator=(const PciExpress &) = delete;

  // `parent` null places the function on bus 0, else on the bridge's
  // secondary bus. A (device, function) pair is taken once per bus.
  PciBridge &AddBridge(PciBridge *parent, uint8_t device, uint8_t function,
                       const PciBridgeOptions &options);
  PciUartFunction &AddUart(PciBridge *parent, uint8_t device, uint8_t function,
                           const PciUartFunctionOptions &options, BusDevice &registers);

  // The function a configuration access to (bus, device, function) reaches.
  PciFunction *Find(uint8_t bus, uint8_t device, uint8_t function) const;

  uint64_t ConfigBase() const { return configBase_; }

private:
  struct Placement {
    PciBridge *parent;
    uint8_t device;
    uint8_t function;
    std::unique_ptr<PciFunction> node;
  };

  class Window : public BusDevice {
  public:
    explicit Window(const PciExpress &owner) : owner_(owner) {}
    uint64_t Read(uint64_t offset, unsigned width) override;
    void Write(uint64_t offset, unsigned width, uint64_t value) override;

  private:
    const PciExpress &owner_;
  };

  void Place(PciBridge *parent, uint8_t device, uint8_t function,
             std::unique_ptr<PciFunction> node);

  MmioBus &mmio_;
  PortBus &ports_;
  uint64_t configBase_;
  Window window_;
  std::vector<Placement> functions_;
  std::vector<PciUartFunction *> uarts_;
};

} // namespace sim
