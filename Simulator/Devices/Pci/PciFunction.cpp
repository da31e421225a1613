/*
 * Holds the registers common to all functions and works out their behaviour from the current
 * bytes, so a configuration write to the command, power state, bus numbers or windows takes effect
 * at once. ConfigWrite watches for the step from D3hot to D0 and notes when the recovery ends;
 * Recovering and Decodes compare that with the virtual clock. The bridge defines its own registers
 * on top of the base's and reads them back for routing and address windows.
 */
#include "Simulator/Devices/Pci/PciFunction.h"

#include "Simulator/Devices/Pci/PciRegisters.h"

#include <cstdio>

#include "Simulator/Binding.h"

namespace sim {
namespace {
// Interrupt disable, SERR, parity and the enables: what a function implements.
constexpr uint16_t kCommandWritable = 0x0547;
} // namespace

// With another capability's ID the register at pmcsrOffset exists but powerManaged_ stays false,
// so Power() reports D0 whatever bits 1-0 read.
PciFunction::PciFunction(PciBridge *parent, uint8_t headerType, const PciFunctionOptions &options,
                         const VirtualClock &clock)
    : parent_(parent), clock_(clock), pmcsrOffset_(options.pmcsrOffset),
      noSoftReset_(options.noSoftReset),
      powerManaged_(options.pmcsrOffset != 0 &&
                    options.pmCapabilityId == pci::kCapabilityPowerManagement) {
  config_.Define(pci::kVendorId, 16, options.vendorId, 0);
  config_.Define(pci::kDeviceId, 16, options.deviceId, 0);
  config_.Define(pci::kCommand, 16, options.command & kCommandWritable, kCommandWritable);
  config_.Define(pci::kHeaderType, 8, headerType, 0);
  if (pmcsrOffset_ != 0) {
    // D3hot with No_Soft_Reset reads 0x000B; only bits 1-0 can be written.
    const uint16_t noSoftReset = options.noSoftReset ? pci::kNoSoftReset : 0;
    config_.Define(pmcsrOffset_, 16, static_cast<uint16_t>(options.power) | noSoftReset,
                   powerManaged_ ? pci::kPowerState : 0);
    // A capability needs room past the header for its ID and next pointer.
    const unsigned capability = pmcsrOffset_ - pci::kPmcsrInCapability;
    // An offset of 0x44 puts the ID at 0x40, the next pointer at 0x41 and the capabilities word at
    // 0x42. A smaller offset gets the bare register, as its capability would overlap the header.
    if (pmcsrOffset_ >= pci::kFirstCapability + pci::kPmcsrInCapability) {
      config_.Define(capability, 8, options.pmCapabilityId, 0);
      config_.Define(capability + 1, 8, 0, 0); // the last capability
      config_.Define(capability + 2, 16, powerManaged_ ? pci::kPmCapabilities : 0, 0);
    }
  }
}

void PciFunction::EnterD3hot() {
  if (!powerManaged_)
    return;
  const uint64_t pmcsr = config_.Read(pmcsrOffset_, 16);
  // Set instead of ConfigWrite, as this is not an access by the driver. D3hot has both state bits
  // set, so the OR reaches it from any state.
  config_.Set(pmcsrOffset_, 16, pmcsr | static_cast<uint16_t>(PciPowerState::D3hot));
}

void PciFunction::ConfigWrite(unsigned reg, unsigned width, uint64_t value) {
  // True when the written bytes overlap the two at pmcsrOffset_. For 0x44, a 32-bit write at 0x42
  // does, a 16-bit one there ends just before it. The write still goes ahead, and the mask keeps
  // the register as it was.
  if (pmcsrOffset_ != 0 && !powerManaged_ && reg < pmcsrOffset_ + 2u &&
      pmcsrOffset_ < reg + width / 8) {
    char text[112];
    std::snprintf(text, sizeof text,
                  "write to 0x%02x, a register of capability 0x%02x that is not a PMCSR",
                  pmcsrOffset_,
                  static_cast<unsigned>(config_.Read(pmcsrOffset_ - pci::kPmcsrInCapability, 8)));
    RecordRuleBreach("PCI", text);
  }
  // Read before the write, since only comparing both states shows a wake, whatever the width or
  // offset of the access.
  const PciPowerState before = Power();
  config_.Write(reg, width, value);
  if (before == PciPowerState::D3hot && Power() == PciPowerState::D0) {
    recoveredAtNs_ = clock_.Now() + kRecoveryNs;
    if (!noSoftReset_) {
      // Clears to 0, not to the values given in the options: a bridge loses its bus numbers and
      // windows, and what is below it stays out of reach until software sets them again.
      config_.ResetWritableBits();
      ++wakeResets_;
      WakeReset();
    }
  }
}

bool PciFunction::Recovering() const {
  // The end itself is already outside: a wake at 5 ms recovers until 15 ms, and an access at 15 ms
  // gets through. The initial 0 means never woken.
  return clock_.Now() < recoveredAtNs_;
}

uint64_t PciFunction::RecoveringSameUntilNs() const {
  return Recovering() ? recoveredAtNs_ : kSameForever;
}

uint16_t PciFunction::Command() const {
  return static_cast<uint16_t>(config_.Read(pci::kCommand, 16));
}

PciPowerState PciFunction::Power() const {
  if (!powerManaged_)
    return PciPowerState::D0;
  return static_cast<PciPowerState>(config_.Read(pmcsrOffset_, 16) & pci::kPowerState);
}

bool PciFunction::Decodes(uint16_t commandBit) const {
  return (Command() & commandBit) != 0 && Power() == PciPowerState::D0 && !Recovering();
}

PciBridge::PciBridge(PciBridge *parent, const PciBridgeOptions &options, const VirtualClock &clock)
    : PciFunction(parent, pci::kHeaderBridge, options.function, clock) {
  PciConfigSpace &config = Config();
  config.Define(pci::kPrimaryBus, 8, 0, 0xFF);
  config.Define(pci::kSecondaryBus, 8, options.secondaryBus, 0xFF);
  config.Define(pci::kSubordinateBus, 8, options.subordinateBus, 0xFF);

  const uint8_t ioCapability = options.io32 ? pci::kIo32 : 0;
  // 0xE000 is stored as 0xE0, or 0xE1 with the read-only 32-bit flag in the low nibble.
  config.Define(pci::kIoBase, 8, ((options.ioBase >> 8) & pci::kIoAddress) | ioCapability,
                pci::kIoAddress);
  config.Define(pci::kIoLimit, 8, ((options.ioLimit >> 8) & pci::kIoAddress) | ioCapability,
                pci::kIoAddress);
  const uint16_t upperWritable = options.io32 ? 0xFFFF : 0;
  config.Define(pci::kIoBaseUpper, 16, options.io32 ? options.ioBase >> 16 : 0, upperWritable);
  config.Define(pci::kIoLimitUpper, 16, options.io32 ? options.ioLimit >> 16 : 0, upperWritable);

  config.Define(pci::kMemoryBase, 16, (options.memoryBase >> 16) & pci::kMemoryAddress,
                pci::kMemoryAddress);
  config.Define(pci::kMemoryLimit, 16, (options.memoryLimit >> 16) & pci::kMemoryAddress,
                pci::kMemoryAddress);
}

uint8_t PciBridge::SecondaryBus() const {
  return static_cast<uint8_t>(ConfigRead(pci::kSecondaryBus, 8));
}

uint8_t PciBridge::SubordinateBus() const {
  return static_cast<uint8_t>(ConfigRead(pci::kSubordinateBus, 8));
}

bool PciBridge::RoutesBus(uint8_t bus) const {
  return SecondaryBus() <= bus && bus <= SubordinateBus();
}

AddressRange PciBridge::IoWindow() const {
  auto address = [this](unsigned low, unsigned upper) {
    const uint64_t reg = ConfigRead(low, 8);
    uint64_t value = (reg & pci::kIoAddress) << 8;
    if ((reg & pci::kIo32) != 0)
      value |= ConfigRead(upper, 16) << 16;
    return value;
  };
  return {address(pci::kIoBase, pci::kIoBaseUpper),
          address(pci::kIoLimit, pci::kIoLimitUpper) | 0xFFF};
}

AddressRange PciBridge::MemoryWindow() const {
  const uint64_t base = ConfigRead(pci::kMemoryBase, 16) & pci::kMemoryAddress;
  // The limit register names the last 1 MiB block, so its low 20 bits count as ones: 0xFE00 in
  // both registers gives 0xFE000000 to 0xFE0FFFFF. Zero in both is the first MiB, not a closed
  // window.
  const uint64_t limit = ConfigRead(pci::kMemoryLimit, 16) & pci::kMemoryAddress;
  return {base << 16, (limit << 16) | 0xFFFFF};
}

} // namespace sim
