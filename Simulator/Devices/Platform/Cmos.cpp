#include "Simulator/Devices/Platform/Cmos.h"

namespace sim {

uint64_t Cmos::Read(uint64_t offset, unsigned /*width*/) {
  // The index port is write-only on the chipsets that carry this RAM.
  return offset == 0 ? 0xFF : ram_[index_];
}

void Cmos::Write(uint64_t offset, unsigned /*width*/, uint64_t value) {
  if (offset == 0) {
    index_ = static_cast<uint8_t>(value) & 0x7F;
  } else {
    ram_[index_] = static_cast<uint8_t>(value);
  }
}

} // namespace sim
