/*
 * Keeps the configuration registers of a PCI function and of a PCI-to-PCI bridge, and answers
 * decoding, power and routing questions from them. The constructors define each register with a
 * starting value and a mask of the bits software may change. The queries read the registers anew,
 * so a configuration write counts from the next question on. ConfigWrite adds the side effect of a
 * wake from D3hot.
 */
#include "Simulator/Devices/PciFunction.h"

#include <IndustryStandard/Pci.h>

namespace sim {
namespace {
// What a reset to D0 clears: the decode enables and bus mastering.
constexpr uint16_t kCommandEnables =
    PCI_COMMAND_IO_SPACE | PCI_COMMAND_MEMORY_SPACE | PCI_COMMAND_BUS_MASTER;
// Interrupt disable, SERR, parity and the enables: what a function implements.
constexpr uint16_t kCommandWritable = 0x0547;
} // namespace

PciFunction::PciFunction(PciBridge *parent, uint8_t headerType, const PciFunctionOptions &options)
    : parent_(parent), pmcsrOffset_(options.pmcsrOffset) {
  config_.Define(PCI_CFG_VENDOR_ID, 16, options.vendorId, 0);
  config_.Define(PCI_CFG_DEVICE_ID, 16, options.deviceId, 0);
  // The starting value is masked too, so no bit begins set that software could not clear.
  config_.Define(PCI_CFG_COMMAND, 16, options.command & kCommandWritable, kCommandWritable);
  config_.Define(PCI_CFG_HEADER_TYPE, 8, headerType, 0);
  // Offset 0 means the function has no PMCSR; Power() then reports D0.
  if (pmcsrOffset_ != 0) {
    config_.Define(pmcsrOffset_, 16, static_cast<uint16_t>(options.power),
                   PCI_PMCSR_POWER_STATE_MASK);
  }
}

void PciFunction::ConfigWrite(unsigned reg, unsigned width, uint64_t value) {
  // Taken before the write, which may itself change the power state. Only a step from D3hot to D0
  // clears the enables: a command of 0x0547 becomes 0x0540, and decoding stays off until software
  // sets them again.
  const PciPowerState before = Power();
  config_.Write(reg, width, value);
  if (before == PciPowerState::D3hot && Power() == PciPowerState::D0) {
    config_.Set(PCI_CFG_COMMAND, 16, Command() & ~kCommandEnables);
  }
}

uint16_t PciFunction::Command() const {
  return static_cast<uint16_t>(config_.Read(PCI_CFG_COMMAND, 16));
}

PciPowerState PciFunction::Power() const {
  if (pmcsrOffset_ == 0)
    return PciPowerState::D0;
  return static_cast<PciPowerState>(config_.Read(pmcsrOffset_, 16) & PCI_PMCSR_POWER_STATE_MASK);
}

bool PciFunction::Decodes(uint16_t commandBit) const {
  return (Command() & commandBit) != 0 && Power() == PciPowerState::D0;
}

PciBridge::PciBridge(PciBridge *parent, const PciBridgeOptions &options)
    : PciFunction(parent, PCI_HEADER_TYPE_BRIDGE, options.function) {
  PciConfigSpace &config = Config();
  config.Define(PCI_CFG_PRIMARY_BUS, 8, 0, 0xFF);
  config.Define(PCI_CFG_SECONDARY_BUS, 8, options.secondaryBus, 0xFF);
  config.Define(PCI_CFG_SUBORDINATE_BUS, 8, options.subordinateBus, 0xFF);

  const uint8_t ioCapability = options.io32 ? PCI_IO_WINDOW_32BIT : 0;
  // The upper four bits hold address bits 15-12: a base of 0xD000 is stored as 0xD0, with the
  // read-only capability below it.
  config.Define(PCI_CFG_IO_BASE, 8, ((options.ioBase >> 8) & 0xF0) | ioCapability, 0xF0);
  config.Define(PCI_CFG_IO_LIMIT, 8, ((options.ioLimit >> 8) & 0xF0) | ioCapability, 0xF0);
  const uint16_t upperWritable = options.io32 ? 0xFFFF : 0;
  config.Define(PCI_CFG_IO_BASE_UPPER16, 16, options.io32 ? options.ioBase >> 16 : 0,
                upperWritable);
  config.Define(PCI_CFG_IO_LIMIT_UPPER16, 16, options.io32 ? options.ioLimit >> 16 : 0,
                upperWritable);

  config.Define(PCI_CFG_MEMORY_BASE, 16, (options.memoryBase >> 16) & PCI_MEMORY_WINDOW_MASK,
                PCI_MEMORY_WINDOW_MASK);
  config.Define(PCI_CFG_MEMORY_LIMIT, 16, (options.memoryLimit >> 16) & PCI_MEMORY_WINDOW_MASK,
                PCI_MEMORY_WINDOW_MASK);
}

uint8_t PciBridge::SecondaryBus() const {
  return static_cast<uint8_t>(ConfigRead(PCI_CFG_SECONDARY_BUS, 8));
}

uint8_t PciBridge::SubordinateBus() const {
  return static_cast<uint8_t>(ConfigRead(PCI_CFG_SUBORDINATE_BUS, 8));
}

bool PciBridge::RoutesBus(uint8_t bus) const {
  return SecondaryBus() <= bus && bus <= SubordinateBus();
}

// The limit register names only the start of its last 4 KiB block, so the low 12 bits are filled
// with ones: 0xD0 in both registers means 0xD000-0xDFFF.
AddressRange PciBridge::IoWindow() const {
  auto address = [this](unsigned low, unsigned upper) {
    const uint64_t reg = ConfigRead(low, 8);
    uint64_t value = (reg & PCI_IO_WINDOW_ADDRESS_MASK) << 8;
    if ((reg & PCI_IO_WINDOW_32BIT) != 0)
      value |= ConfigRead(upper, 16) << 16;
    return value;
  };
  return {address(PCI_CFG_IO_BASE, PCI_CFG_IO_BASE_UPPER16),
          address(PCI_CFG_IO_LIMIT, PCI_CFG_IO_LIMIT_UPPER16) | 0xFFF};
}

AddressRange PciBridge::MemoryWindow() const {
  const uint64_t base = ConfigRead(PCI_CFG_MEMORY_BASE, 16) & PCI_MEMORY_WINDOW_MASK;
  const uint64_t limit = ConfigRead(PCI_CFG_MEMORY_LIMIT, 16) & PCI_MEMORY_WINDOW_MASK;
  // The same in 1 MiB blocks: 0xFE10 in both registers gives 0xFE100000-0xFE1FFFFF.
  return {base << 16, (limit << 16) | 0xFFFFF};
}

} // namespace sim
