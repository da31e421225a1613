// CMOS RAM of the real-time clock: index port 0x70 (bit 7 gates NMI, bits
// 6-0 select one of 128 bytes) and data port 0x71.
#pragma once

#include <array>
#include <cstdint>

#include "Simulator/Devices/Bus.h"

namespace sim {

class Cmos : public BusDevice {
public:
  static constexpr uint64_t kIndexPort = 0x70;
  static constexpr uint64_t kPortCount = 2;

  uint64_t Read(uint64_t offset, unsigned width) override;
  void Write(uint64_t offset, unsigned width, uint64_t value) override;

  uint8_t Byte(uint8_t index) const { return ram_[index & 0x7F]; }
  void SetByte(uint8_t index, uint8_t value) { ram_[index & 0x7F] = value; }
  uint8_t Index() const { return index_; }

private:
  std::array<uint8_t, 128> ram_{};
  uint8_t index_ = 0;
};

} // namespace sim
