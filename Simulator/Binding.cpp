#include "Simulator/Binding.h"

namespace sim {

Binding &Bound() {
  static Binding binding;
  return binding;
}

ScopedBinding::ScopedBinding(const Binding &parts) : previous_(Bound()) {
  Binding &current = Bound();
  if (parts.memory != nullptr)
    current.memory = parts.memory;
  if (parts.cpu != nullptr)
    current.cpu = parts.cpu;
  if (parts.ports != nullptr)
    current.ports = parts.ports;
  if (parts.mmio != nullptr)
    current.mmio = parts.mmio;
  if (parts.debugUart != nullptr)
    current.debugUart = parts.debugUart;
}

ScopedBinding::~ScopedBinding() {
  Bound() = previous_;
}

} // namespace sim
