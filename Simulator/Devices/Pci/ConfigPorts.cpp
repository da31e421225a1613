/*
 * Keeps the address last written and uses it to pick the configuration space that the data ports
 * reach. Offsets 0-3 belong to the address port and later ones to the data window, so the address
 * must be loaded before a data access. Attached spaces are held by pointer and must outlive their
 * use here.
 */
#include "Simulator/Devices/Pci/ConfigPorts.h"

#include "Simulator/Binding.h"
#include "Simulator/Devices/Pci/AbsentFunction.h"

namespace sim {
namespace {
constexpr uint32_t kEnable = 0x80000000;
constexpr uint32_t Key(uint8_t bus, uint8_t device, uint8_t function) {
  // Bus 1, device 2, function 3 gives 0x11300, placed as in the address register so that Selected
  // can compare directly.
  return (uint32_t{bus} << 16) | (uint32_t{device & 0x1Fu} << 11) |
         (uint32_t{function & 0x7u} << 8);
}
} // namespace

void ConfigPorts::Attach(uint8_t bus, uint8_t device, uint8_t function, PciConfigSpace &space) {
  functions_.push_back({Key(bus, device, function), &space});
}

PciConfigSpace *ConfigPorts::Selected() const {
  if ((address_ & kEnable) == 0)
    return nullptr;
  for (const Function &f : functions_) {
    if (f.key == (address_ & 0x00FFFF00))
      return f.space;
  }
  return nullptr;
}

uint64_t ConfigPorts::Read(uint64_t offset, unsigned width) {
  if (offset < 4)
    return width == 32 && offset == 0 ? address_ : ~0ULL;
  PciConfigSpace *space = Selected();
  if (space == nullptr) {
    ReportAbsentAccess(false, offset, width);
    return ~0ULL;
  }
  // The port offset picks the byte within the addressed dword: address 0x80000010 and offset 6
  // read register 0x12.
  return space->Read(static_cast<uint8_t>((address_ & 0xFC) + (offset - 4)), width);
}

void ConfigPorts::Write(uint64_t offset, unsigned width, uint64_t value) {
  if (offset < 4) {
    if (width == 32 && offset == 0)
      address_ = static_cast<uint32_t>(value);
    return;
  }
  if (PciConfigSpace *space = Selected()) {
    space->Write(static_cast<uint8_t>((address_ & 0xFC) + (offset - 4)), width, value);
  } else {
    ReportAbsentAccess(true, offset, width);
  }
}

void ConfigPorts::ReportAbsentAccess(bool write, uint64_t offset, unsigned width) const {
  // With the enable bit clear the data ports address no function at all.
  if ((address_ & kEnable) == 0)
    return;
  ReportAbsentFunctionAccess(write, static_cast<uint8_t>(address_ >> 16),
                             static_cast<uint8_t>((address_ >> 11) & 0x1F),
                             static_cast<uint8_t>((address_ >> 8) & 0x07),
                             static_cast<unsigned>((address_ & 0xFC) + (offset - 4)), width);
}

} // namespace sim
