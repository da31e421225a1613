// 256 bytes of PCI configuration space of one function, little-endian,
// reached with 8-, 16- or 32-bit accesses.
#pragma once

#include <array>
#include <cstdint>

namespace sim {

class ConfigSpace {
public:
  virtual ~ConfigSpace() = default;
  virtual uint32_t Read(uint8_t reg, unsigned width) const;
  virtual void Write(uint8_t reg, unsigned width, uint32_t value);

  uint16_t Read16(uint8_t reg) const { return static_cast<uint16_t>(Read(reg, 16)); }

private:
  std::array<uint8_t, 256> bytes_{};
};

} // namespace sim
