/*
 * Reads and writes little-endian values in a configuration space held as bytes.
 */
#include "Simulator/Devices/Pci/ConfigSpace.h"

namespace sim {

uint32_t ConfigSpace::Read(uint8_t reg, unsigned width) const {
  uint32_t value = 0;
  // A read that runs past the last byte leaves the missing high bytes zero.
  for (unsigned i = 0; i < width / 8 && reg + i < bytes_.size(); ++i) {
    value |= static_cast<uint32_t>(bytes_[reg + i]) << (8 * i);
  }
  return value;
}

void ConfigSpace::Write(uint8_t reg, unsigned width, uint32_t value) {
  for (unsigned i = 0; i < width / 8 && reg + i < bytes_.size(); ++i) {
    bytes_[reg + i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

} // namespace sim
