// One PCI Express function of the simulated topology, and the PCI-to-PCI
// bridge. A function sits on bus 0 or below a bridge; what reaches it
// through memory or I/O space depends on every bridge above it.
//
// Power management as the PCI rules have it: a function brought from D3hot
// to D0 must be left alone for 10 ms (its recovery time), and with
// No_Soft_Reset (PMCSR bit 3) clear that transition is an internal reset
// that returns its whole header, BARs and bus numbers included, to the
// values after reset.
#pragma once

#include <cstdint>

#include "Simulator/Devices/Bus.h"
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
  // PMCSR bit 3: D3hot to D0 keeps the configuration (true) or resets it.
  bool noSoftReset = false;
  // The ID of the capability around pmcsrOffset (at pmcsrOffset - 4). Any
  // other than power management's (1) makes the register there one of that
  // capability: it reads `power` in bits 1-0, is read-only, and a write to
  // it is a breach.
  uint8_t pmCapabilityId = 0x01;
};

class PciFunction {
public:
  static constexpr uint64_t kRecoveryNs = 10000000; // D3hot to D0

  PciFunction(PciBridge *parent, uint8_t headerType, const PciFunctionOptions &options,
              const VirtualClock &clock);
  virtual ~PciFunction() = default;
  PciFunction(const PciFunction &) = delete;
  PciFunction &operator=(const PciFunction &) = delete;

  uint64_t ConfigRead(unsigned reg, unsigned width) const { return config_.Read(reg, width); }
  // A PMCSR write that takes the function from D3hot to D0 starts its
  // recovery and, without No_Soft_Reset, resets its header.
  void ConfigWrite(unsigned reg, unsigned width, uint64_t value);
  // A configuration request has reached the function; what other software
  // does to it between the driver's accesses happens here.
  virtual void BeforeConfigAccess() {}

  PciBridge *Parent() const { return parent_; }
  uint16_t Command() const;
  PciPowerState Power() const;
  // Decodes the space of `commandBit` now: enabled, in D0 and recovered.
  bool Decodes(uint16_t commandBit) const;
  // Inside the recovery time after D3hot to D0: accesses are lost.
  bool Recovering() const;
  // Until what virtual time Recovering() gives the answer it gives now,
  // while the configuration space stays as it is: the end of a recovery
  // under way; a function not recovering stays so until it is woken.
  uint64_t RecoveringSameUntilNs() const;
  // How often a wake has reset the header, so a check of what software
  // changed can tell the hardware's own reset apart.
  uint64_t WakeResets() const { return wakeResets_; }

protected:
  PciConfigSpace &Config() { return config_; }
  uint64_t Now() const { return clock_.Now(); }
  // Other software puts the function into D3hot.
  void EnterD3hot();
  // The wake has just reset the header; a function resets what it holds
  // besides.
  virtual void WakeReset() {}

private:
  PciBridge *parent_;
  const VirtualClock &clock_;
  uint16_t pmcsrOffset_;
  bool noSoftReset_;
  bool powerManaged_; // pmcsrOffset_ names a real PMCSR
  uint64_t recoveredAtNs_ = 0;
  uint64_t wakeResets_ = 0;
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
  PciBridge(PciBridge *parent, const PciBridgeOptions &options, const VirtualClock &clock);

  uint8_t SecondaryBus() const;
  uint8_t SubordinateBus() const;
  // Whether a configuration access to `bus` goes through this bridge.
  bool RoutesBus(uint8_t bus) const;
  // The windows as the registers hold them now; empty when first > last.
  AddressRange IoWindow() const;
  AddressRange MemoryWindow() const;
};

} // namespace sim
