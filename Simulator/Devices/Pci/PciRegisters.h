// Configuration registers of the PCI model, from the PCI local bus and
// PCI-to-PCI bridge layouts and the power management interface. Kept apart
// from the driver's header so that a wrong offset or bit there makes the
// driver miss the model's registers instead of agreeing with them.
#pragma once

#include <cstdint>

namespace sim::pci {

constexpr unsigned kVendorId = 0x00;
constexpr unsigned kDeviceId = 0x02;
constexpr unsigned kCommand = 0x04;
constexpr uint16_t kCommandIo = 0x0001;
constexpr uint16_t kCommandMemory = 0x0002;
constexpr uint16_t kCommandBusMaster = 0x0004;
constexpr unsigned kHeaderType = 0x0E;
constexpr uint8_t kHeaderFunction = 0x00;
constexpr uint8_t kHeaderBridge = 0x01;

// Type 0 header.
constexpr unsigned kBar0 = 0x10;
constexpr unsigned kBarStride = 4;
constexpr uint32_t kBarIo = 0x00000001;
constexpr uint32_t kBarMemory64 = 0x00000004;
constexpr uint32_t kBarMemoryAddress = 0xFFFFFFF0;

// Type 1 header.
constexpr unsigned kPrimaryBus = 0x18;
constexpr unsigned kSecondaryBus = 0x19;
constexpr unsigned kSubordinateBus = 0x1A;
constexpr unsigned kIoBase = 0x1C; // bits 7-4: address bits 15-12
constexpr unsigned kIoLimit = 0x1D;
constexpr uint8_t kIoAddress = 0xF0;
constexpr uint8_t kIo32 = 0x01;        // the upper 16 bits at 0x30/0x32 exist
constexpr unsigned kMemoryBase = 0x20; // bits 15-4: address bits 31-20
constexpr unsigned kMemoryLimit = 0x22;
constexpr uint16_t kMemoryAddress = 0xFFF0;
constexpr unsigned kIoBaseUpper = 0x30;
constexpr unsigned kIoLimitUpper = 0x32;

// Capabilities: an ID byte, the next one's offset, then their registers.
// The power management capability's PMCSR lies 4 bytes into it.
constexpr unsigned kFirstCapability = 0x40;
constexpr uint8_t kCapabilityPowerManagement = 0x01;
constexpr unsigned kPmcsrInCapability = 4;
constexpr uint16_t kPmCapabilities = 0x0003; // PMC: version 1.2 of the interface

// PMCSR bits 1-0: the power state; bit 3: No_Soft_Reset (read-only).
constexpr uint16_t kPowerState = 0x0003;
constexpr uint16_t kNoSoftReset = 0x0008;

} // namespace sim::pci
