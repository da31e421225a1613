#include "Simulator/Devices/Pci/PciExpress.h"

#include "Simulator/Devices/Pci/AbsentFunction.h"

#include <stdexcept>

namespace sim {

PciExpress::PciExpress(MmioBus &mmio, PortBus &ports, uint64_t configBase)
    : mmio_(mmio), ports_(ports), configBase_(configBase), window_(*this) {
  mmio_.Map(configBase_, kWindowSize, window_);
}

PciExpress::~PciExpress() {
  for (PciUartFunction *uart : uarts_) {
    ports_.Unmap(uart->IoSpace());
    mmio_.Unmap(uart->MemorySpace());
  }
  mmio_.Unmap(window_);
}

void PciExpress::Place(PciBridge *parent, uint8_t device, uint8_t function,
                       std::unique_ptr<PciFunction> node) {
  if (device > 0x1F || function > 0x07) {
    throw std::invalid_argument("PCI devices are 0-31 and functions 0-7");
  }
  for (const Placement &placed : functions_) {
    if (placed.parent == parent && placed.device == device && placed.function == function) {
      throw std::invalid_argument("that device and function are taken on this bus");
    }
  }
  functions_.push_back({parent, device, function, std::move(node)});
}

PciBridge &PciExpress::AddBridge(PciBridge *parent, uint8_t device, uint8_t function,
                                 const PciBridgeOptions &options) {
  auto bridge = std::make_unique<PciBridge>(parent, options);
  PciBridge &added = *bridge;
  Place(parent, device, function, std::move(bridge));
  return added;
}

PciUartFunction &PciExpress::AddUart(PciBridge *parent, uint8_t device, uint8_t function,
                                     const PciUartFunctionOptions &options, BusDevice &registers) {
  auto uart = std::make_unique<PciUartFunction>(parent, options, registers);
  PciUartFunction &added = *uart;
  Place(parent, device, function, std::move(uart));
  uarts_.push_back(&added);
  // Mapped over the whole of both spaces; each claims only its decoded BAR.
  ports_.Map(0, 0x10000, added.IoSpace());
  mmio_.Map(0, ~0ULL, added.MemorySpace());
  return added;
}

PciFunction *PciExpress::Find(uint8_t bus, uint8_t device, uint8_t function) const {
  const PciBridge *segment = nullptr; // null: bus 0
  uint8_t segmentBus = 0;
  for (;;) {
    const PciBridge *next = nullptr;
    for (const Placement &placed : functions_) {
      if (placed.parent != segment)
        continue;
      if (bus == segmentBus) {
        if (placed.device == device && placed.function == function)
          return placed.node.get();
        continue;
      }
      const auto *bridge = dynamic_cast<const PciBridge *>(placed.node.get());
      if (bridge != nullptr && bridge->RoutesBus(bus)) {
        next = bridge;
        break;
      }
    }
    if (next == nullptr || bus == segmentBus)
      return nullptr;
    segment = next;
    segmentBus = next->SecondaryBus();
  }
}

namespace {
struct WindowAddress {
  uint8_t bus;
  uint8_t device;
  uint8_t function;
  unsigned reg;
};
WindowAddress Decode(uint64_t offset) {
  return {static_cast<uint8_t>(offset >> 20), static_cast<uint8_t>((offset >> 15) & 0x1F),
          static_cast<uint8_t>((offset >> 12) & 0x07), static_cast<unsigned>(offset & 0xFFF)};
}
} // namespace

uint64_t PciExpress::Window::Read(uint64_t offset, unsigned width) {
  const WindowAddress at = Decode(offset);
  const PciFunction *target = owner_.Find(at.bus, at.device, at.function);
  if (target == nullptr) {
    ReportAbsentFunctionAccess(false, at.bus, at.device, at.function, at.reg, width);
    return ~0ULL;
  }
  return target->ConfigRead(at.reg, width);
}

void PciExpress::Window::Write(uint64_t offset, unsigned width, uint64_t value) {
  const WindowAddress at = Decode(offset);
  PciFunction *target = owner_.Find(at.bus, at.device, at.function);
  if (target == nullptr) {
    ReportAbsentFunctionAccess(true, at.bus, at.device, at.function, at.reg, width);
    return;
  }
  target->ConfigWrite(at.reg, width, value);
}

} // namespace sim
