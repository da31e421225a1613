// The machine that the host platform backend routes to. Whoever builds a
// simulated machine binds its parts for as long as the driver runs on it;
// the backend finds them here, so the driver never knows it is simulated.
#pragma once

namespace sim {

class PhysicalMemory;
class Cpu;
class PortBus;
class MmioBus;
class Uart16550;

struct Binding {
  PhysicalMemory *memory = nullptr;
  Cpu *cpu = nullptr;
  PortBus *ports = nullptr;
  MmioBus *mmio = nullptr;
  // The UART whose line carries the debug output (host::SerialOutput).
  Uart16550 *debugUart = nullptr;
};

Binding &Bound();

// Binds the non-null parts of `parts` and restores what was bound before on
// destruction.
class ScopedBinding {
public:
  explicit ScopedBinding(const Binding &parts);
  ~ScopedBinding();
  ScopedBinding(const ScopedBinding &) = delete;
  ScopedBinding &operator=(const ScopedBinding &) = delete;

private:
  Binding previous_;
};

} // namespace sim
