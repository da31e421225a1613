// The machine that the host platform backend and the simulated firmware's
// service tables route to. Whoever builds a simulated machine binds its
// parts for as long as the driver runs on it; the backend and the tables
// find them here, and only here, so the driver never knows it is simulated.
#pragma once

#include <memory>
#include <string>

#include "Simulator/RuleBreaches.h"

namespace sim {

class PhysicalMemory;
class Cpu;
class PortBus;
class MmioBus;
class Uart16550;
class Firmware;

struct Binding {
  PhysicalMemory *memory = nullptr;
  Cpu *cpu = nullptr;
  PortBus *ports = nullptr;
  MmioBus *mmio = nullptr;
  // The UART whose line carries the debug output (host::SerialOutput).
  Uart16550 *debugUart = nullptr;
  // Whose boot services and runtime services the tables' entry points run.
  Firmware *firmware = nullptr;
  // Where the parts record the rules the driver breaks.
  RuleBreaches *breaches = nullptr;
};

Binding &Bound();

// Records a broken rule in the bound log, placed at the present ends of the
// bound traces. Without a bound log the part's own records are all there is.
void RecordRuleBreach(std::string rule);

// Binds the non-null parts of `parts` and restores what was bound before on
// destruction. A binding made while no breach log is bound brings its own
// and, when it ends, hands the breaches nobody expected to the handler: the
// machine is strict for as long as it is bound.
class ScopedBinding {
public:
  explicit ScopedBinding(const Binding &parts);
  ~ScopedBinding();
  ScopedBinding(const ScopedBinding &) = delete;
  ScopedBinding &operator=(const ScopedBinding &) = delete;

  // The log the parts record into while this binding lasts.
  RuleBreaches &Breaches() { return *Bound().breaches; }

private:
  Binding previous_;
  std::unique_ptr<RuleBreaches> owned_;
};

} // namespace sim
