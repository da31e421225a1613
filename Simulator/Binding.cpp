#include "Simulator/Binding.h"

#include "Simulator/Devices/Bus.h"
#include "Simulator/Memory/MemoryAccessLog.h"
#include "Simulator/Memory/PhysicalMemory.h"

namespace sim {

namespace {
UnexpectedBreachHandler &Handler() {
  static UnexpectedBreachHandler handler;
  return handler;
}
} // namespace

Binding &Bound() {
  static Binding binding;
  return binding;
}

void SetUnexpectedBreachHandler(UnexpectedBreachHandler handler) {
  Handler() = std::move(handler);
}

void RecordRuleBreach(std::string rule) {
  const Binding &bound = Bound();
  if (bound.breaches == nullptr)
    return;
  TracePlace place;
  if (bound.ports != nullptr)
    place.bus = bound.ports->Trace().Entries().size();
  if (bound.memory != nullptr)
    place.memory = bound.memory->DriverAccesses().Size();
  bound.breaches->Record(std::move(rule), place);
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
  if (parts.firmware != nullptr)
    current.firmware = parts.firmware;
  if (parts.breaches != nullptr) {
    current.breaches = parts.breaches;
  } else if (current.breaches == nullptr) {
    owned_ = std::make_unique<RuleBreaches>();
    current.breaches = owned_.get();
  }
}

ScopedBinding::~ScopedBinding() {
  if (owned_ != nullptr && Handler()) {
    const std::vector<RuleBreach> left = owned_->Unexpected();
    if (!left.empty())
      Handler()(left);
  }
  Bound() = previous_;
}

} // namespace sim
