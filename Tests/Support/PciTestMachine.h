// A machine with nothing but buses, the interval timer and the PCI Express
// topology, bound for the driver code under test, and the configuration
// accesses it made read back from the trace as (bus, device, function,
// register) accesses. A breach of the PCI or timer rules fails the test,
// as on every bound machine, unless the test declares it (Breaches()).
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include <Pcd/PcdList.h>

#include "Simulator/Binding.h"
#include "Simulator/Devices/Bus.h"
#include "Simulator/Devices/Pci/PciExpress.h"
#include "Simulator/Devices/Platform/Pit8254.h"

namespace test {

struct ConfigAccess {
  bool write;
  unsigned width;
  uint32_t address; // bus << 20 | device << 15 | function << 12 | register
  uint64_t value;
  friend bool operator==(const ConfigAccess &, const ConfigAccess &) = default;
};
std::ostream &operator<<(std::ostream &out, const ConfigAccess &access);

constexpr uint32_t Cfg(unsigned bus, unsigned device, unsigned function, unsigned reg = 0) {
  return bus << 20 | device << 15 | function << 12 | reg;
}
// The functions of sim::BuildTwoBridgeUart's topology, as configuration
// addresses: the root port at 0:1C.0, the bridge below it at 1:0.0 and the
// UART at 2:0.0.
constexpr uint32_t kUpperBridge = Cfg(0, 0x1C, 0);
constexpr uint32_t kLowerBridge = Cfg(1, 0, 0);
constexpr uint32_t kUartFunction = Cfg(2, 0, 0);

inline ConfigAccess Read(unsigned width, uint32_t address, uint64_t value) {
  return {false, width, address, value};
}
inline ConfigAccess Write(unsigned width, uint32_t address, uint64_t value) {
  return {true, width, address, value};
}

// Stands for a UART's registers: records what reaches them.
class RegisterRecorder : public sim::BusDevice {
public:
  uint64_t Read(uint64_t offset, unsigned width) override;
  void Write(uint64_t offset, unsigned width, uint64_t value) override;
  // (offset, value) of every write that arrived.
  std::vector<std::pair<uint64_t, uint64_t>> writes;
  uint8_t readValue = 0x00;
};

struct PciTestMachine {
  PciTestMachine();
  // The firmware has the machine again: the timer must be as it left it.
  ~PciTestMachine() { timer.CheckLeftAsFound(); }
  PciTestMachine(const PciTestMachine &) = delete;
  PciTestMachine &operator=(const PciTestMachine &) = delete;

  // Configuration accesses since the last ClearTrace, in order.
  std::vector<ConfigAccess> ConfigAccesses() const;
  std::vector<ConfigAccess> ConfigWrites() const;
  // Whether any configuration access touched this register of the function.
  bool Touched(uint32_t functionAndRegister) const;
  void ClearTrace() { trace.Clear(); }

  sim::VirtualClock clock;
  sim::AccessTrace trace;
  sim::PortBus ports{clock, trace};
  sim::MmioBus mmio{clock, trace};
  sim::Pit8254 timer{clock};
  sim::PciExpress pci{mmio, ports};
  RegisterRecorder registers;

  sim::RuleBreaches &Breaches() { return binding_.Breaches(); }

private:
  sim::ScopedBinding binding_;
};

// Sets PcdUartPciDevicePath and PcdUartUseMmio; fails the test if refused.
void UsePath(const std::vector<UART_PCI_PATH_ENTRY> &path, bool useMmio);

} // namespace test
