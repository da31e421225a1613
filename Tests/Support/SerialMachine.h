// The serial devices of a simulated PC, bound for the host backend for the
// lifetime of the object, with helpers to read the access trace.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Simulator/Binding.h"
#include "Simulator/Devices/Platform/PlatformDevices.h"

namespace test {

class SerialMachine {
public:
  explicit SerialMachine(const sim::PlatformOptions &options = {})
      : devices_(options), binding_(devices_.AsBinding()) {}
  // The firmware has the machine again: the timer must be as it left it.
  ~SerialMachine() { devices_.timer.CheckLeftAsFound(); }
  SerialMachine(const SerialMachine &) = delete;
  SerialMachine &operator=(const SerialMachine &) = delete;

  sim::PlatformDevices &Devices() { return devices_; }
  sim::Uart16550 &Uart() { return devices_.uart; }
  std::vector<sim::Access> Trace() const { return devices_.trace.Entries(); }
  void ClearTrace() { devices_.trace.Clear(); }
  // The rules broken on this machine; a test that provokes one marks it.
  sim::RuleBreaches &Breaches() { return binding_.Breaches(); }

  // Accesses to the eight UART registers at `base` (either bus) and to the
  // CMOS ports, in order.
  std::vector<sim::Access> UartAndCmosTrace(uint64_t base = 0x3F8) const;
  // Accesses to one UART register.
  std::vector<sim::Access> RegisterTrace(uint64_t address) const;
  size_t Count(sim::AccessKind kind, uint64_t address) const;

private:
  sim::PlatformDevices devices_;
  sim::ScopedBinding binding_;
};

// A UART at 0x3F8 that earlier firmware left decoded and programmed at
// 115200 8N1 with its FIFOs on.
sim::PlatformOptions ProgrammedCom1();

} // namespace test
