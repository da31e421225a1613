/*
 * Takes an offset into the configuration window apart and hands the access to the function it
 * names. ReadWindow and WriteWindow both go through FunctionReached, which lets Find walk down
 * from bus 0 and then checks the bridges back up for one that loses the request. One flat list
 * owns the functions and its parent pointers form the tree, so a bridge is added before what sits
 * below it.
 */
#include "Simulator/Devices/Pci/PciExpress.h"

#include "Simulator/Binding.h"
#include "Simulator/Devices/Pci/AbsentFunction.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace sim {

PciExpress::PciExpress(MmioBus &mmio, PortBus &ports, uint64_t configBase)
    : mmio_(mmio), ports_(ports), configBase_(configBase), window_(*this) {
  mmio_.Map(configBase_, kWindowSize, window_);
}

PciExpress::~PciExpress() {
  // The spaces are part of the UART functions, which functions_ frees only after this body has
  // run, so they leave the buses first.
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
  // Compares the parent bridge, not a bus number, since software can renumber buses later: device
  // 0 function 0 may exist once below each bridge.
  for (const Placement &placed : functions_) {
    if (placed.parent == parent && placed.device == device && placed.function == function) {
      throw std::invalid_argument("that device and function are taken on this bus");
    }
  }
  functions_.push_back({parent, device, function, std::move(node)});
}

PciBridge &PciExpress::AddBridge(PciBridge *parent, uint8_t device, uint8_t function,
                                 const PciBridgeOptions &options) {
  auto bridge = std::make_unique<PciBridge>(parent, options, mmio_.Clock());
  // Taken before the move empties the pointer. The object stays where it is on the heap when
  // functions_ grows.
  PciBridge &added = *bridge;
  Place(parent, device, function, std::move(bridge));
  return added;
}

PciUartFunction &PciExpress::AddUart(PciBridge *parent, uint8_t device, uint8_t function,
                                     const PciUartFunctionOptions &options, BusDevice &registers,
                                     Uart16550 *uart16550) {
  auto uart =
      std::make_unique<PciUartFunction>(parent, options, registers, mmio_.Clock(), uart16550);
  PciUartFunction &added = *uart;
  Place(parent, device, function, std::move(uart));
  uarts_.push_back(&added);
  // Mapped over the whole of both spaces; each claims only its decoded BAR.
  ports_.Map(0, 0x10000, added.IoSpace());
  mmio_.Map(0, ~0ULL, added.MemorySpace());
  return added;
}

// Goes down one level per round. For bus 2 behind bridges with ranges 1-2 and 2-2, the first round
// picks the upper bridge, the second the lower one, and the third compares device and function on
// bus 2.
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
      // The first bridge added whose range holds the bus wins; with overlapping ranges the others
      // are not tried.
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

std::vector<const PciFunction *> PciExpress::Functions() const {
  std::vector<const PciFunction *> all;
  for (const Placement &placed : functions_)
    all.push_back(placed.node.get());
  return all;
}

PciFunction *PciExpress::FunctionReached(uint64_t offset, bool write, unsigned width) {
  // Offset 0x2E1044 is bus 2, device 0x1C, function 1, register 0x44.
  const auto bus = static_cast<uint8_t>(offset >> 20);
  const auto device = static_cast<uint8_t>((offset >> 15) & 0x1F);
  const auto function = static_cast<uint8_t>((offset >> 12) & 0x07);
  const auto reg = static_cast<unsigned>(offset & 0xFFF);
  PciFunction *target = Find(bus, device, function);
  if (target == nullptr) {
    ReportAbsentFunctionAccess(write, bus, device, function, reg, width);
    return nullptr;
  }
  // Runs before the power checks, so a function that falls asleep here is already in D3hot for
  // this very access.
  target->BeforeConfigAccess();
  auto recovering = [&](const char *what) {
    char text[128];
    std::snprintf(text, sizeof text, "configuration %s of %02x:%02x.%x+%03x %s",
                  write ? "write" : "read", bus, device, function, reg, what);
    RecordRuleBreach("PCI", text);
    return nullptr;
  };
  for (const PciBridge *bridge = target->Parent(); bridge != nullptr; bridge = bridge->Parent()) {
    if (bridge->Recovering())
      return recovering("through a bridge inside its recovery time from D3hot");
    // A bridge in D3hot forwards no configuration request to its secondary
    // side: the request ends in a master abort, all ones.
    if (bridge->Power() == PciPowerState::D3hot)
      return nullptr;
  }
  // D3hot of the target itself does not stop the access: its configuration registers still answer,
  // and a PMCSR write has to arrive to wake it.
  if (target->Recovering())
    return recovering("inside its recovery time from D3hot");
  return target;
}

uint64_t PciExpress::ReadWindow(uint64_t offset, unsigned width) {
  const PciFunction *target = FunctionReached(offset, false, width);
  if (target == nullptr)
    return ~0ULL;
  return target->ConfigRead(static_cast<unsigned>(offset & 0xFFF), width);
}

void PciExpress::WriteWindow(uint64_t offset, unsigned width, uint64_t value) {
  PciFunction *target = FunctionReached(offset, true, width);
  if (target != nullptr)
    target->ConfigWrite(static_cast<unsigned>(offset & 0xFFF), width, value);
}

} // namespace sim
