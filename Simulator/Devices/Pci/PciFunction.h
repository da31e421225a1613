// One PCI Express function of the simulated topology, and the PCI-to-PCI
// bridge. A function sits on bus 0 or below a bridge; what reaches it
// through memory or I/O space depends on every bridge above it.
#pragma once

#include <cstdint>

#include "Simulator/Devices/Pci/PciConfigSpace.h"

namespace sim {

class PciBridge;

// The power states that bits 1-0 of the PMCSR select.
enum class PciPowerState : uint8_t { D0 = 0, D1 = 1, D2 = 2, D3hot = 3 };

// An inclusive range of addresses.
struct AddressRange {
  uint64_t first = 0;
  uint64_t last = 0;
  bool Contains(uint64_t from, uint64_t to) const { return first <= from && to <= last; }
};

struct PciFunctionOptions {
  uint16_t vendorId = 0xFFFE; // assigned to no maker
  uint16_t deviceId = 0x0001;
  uint16_t command = 0;
  uint16_t pmcsrOffset = 0; // 0: no power management capability
  PciPowerState power = PciPowerState::D0;
};

class PciFunction {
public:
  PciFunction(PciBridge *parent, uint8_t headerType, const PciFunctionOptions &options);
  virtual ~PciFunction() = default;
  PciFunction(const PciFunction &) = delete;
  PciFunction &operator=(const PciFunction &) = delete;

  uint64_t ConfigRead(unsigned reg, unsigned width) const { return config_.Read(reg, width); }
  // A PMCSR write that takes the function from D3hot to D0 resets it: its
  // command register loses the decode and bus-master enables.
  void ConfigWrite(unsigned reg, unsigned width, uint64_t value);

  PciBridge *Parent() const { return parent_; }
  uint16_t Command() const;
  PciPowerState Power() const;
  bool Decodes(uint16_t commandBit) const;

protected:
  PciConfigSpace &Config() { return config_; }

private:
  PciBridge *parent_;
  uint16_t pmcsrOffset_;
  PciConfigSpace config_;
};

struct PciBridgeOptions {
  PciFunctionOptions function;
  uint8_t secondaryBus = 1;
  uint8_t subordinateBus = 1;
  // Windows as addresses; the registers keep their 4 KiB (I/O) and 1 MiB
  // (memory) blocks. A limit below the base closes the window.
  bool io32 = true; // upper 16 I/O address bits implemented
  uint32_t ioBase = 0xF000;
  uint32_t ioLimit = 0x0FFF;
  uint32_t memoryBase = 0xFFF00000;
  uint32_t memoryLimit = 0x000FFFFF;
};

class PciBridge : public PciFunction {
public:
  PciBridge(PciBridge *parent, const PciBridgeOptions &options);

  uint8_t SecondaryBus() const;
  uint8_t SubordinateBus() const;
  // Whether a configuration access to `bus` goes through this bridge.
  bool RoutesBus(uint8_t bus) const;
  // The windows as the registers hold them now; empty when first > last.
  AddressRange IoWindow() const;
  AddressRange MemoryWindow() const;
};

} // namespace sim
