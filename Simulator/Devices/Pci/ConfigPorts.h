// Configuration mechanism #1: a 32-bit address at port 0xCF8 (bit 31
// enable, bus 23-16, device 15-11, function 10-8, register 7-2) and the
// addressed dword at 0xCFC-0xCFF, which reach the first 256 bytes of the
// function's configuration space. Only a 32-bit write to 0xCF8 loads the
// address, as on the chipsets; a function that is not there reads all ones.
#pragma once

#include <cstdint>
#include <vector>

#include "Simulator/Devices/Bus.h"
#include "Simulator/Devices/Pci/PciConfigSpace.h"

namespace sim {

class ConfigPorts : public BusDevice {
public:
  static constexpr uint64_t kAddressPort = 0xCF8;
  static constexpr uint64_t kPortCount = 8;

  void Attach(uint8_t bus, uint8_t device, uint8_t function, PciConfigSpace &space);

  uint64_t Read(uint64_t offset, unsigned width) override;
  void Write(uint64_t offset, unsigned width, uint64_t value) override;

  uint32_t Address() const { return address_; }

private:
  PciConfigSpace *Selected() const;
  void ReportAbsentAccess(bool write, uint64_t offset, unsigned width) const;

  struct Function {
    uint32_t key;
    PciConfigSpace *space;
  };
  std::vector<Function> functions_;
  uint32_t address_ = 0;
};

} // namespace sim
