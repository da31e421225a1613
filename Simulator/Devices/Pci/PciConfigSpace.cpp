#include "Simulator/Devices/Pci/PciConfigSpace.h"

#include "Simulator/Devices/RepeatWindow.h"

namespace sim {
namespace {
// A register may have changed: decodings and kept answers worked out
// before no longer hold.
void Changed() {
  detail::gConfigurationChanges.fetch_add(1, std::memory_order_relaxed);
  EndRepeatWindows();
}
} // namespace

uint64_t PciConfigSpace::Read(unsigned offset, unsigned width) const {
  uint64_t value = 0;
  for (unsigned i = 0; i < width / 8; ++i) {
    const uint64_t byte = offset + i < kSize ? bytes_[offset + i] : 0xFF;
    value |= byte << (8 * i);
  }
  return value;
}

// What a function decodes follows its registers: every change ends the
// buses' kept answers (Simulator/Devices/RepeatWindow.h).
void PciConfigSpace::Write(unsigned offset, unsigned width, uint64_t value) {
  Changed();
  for (unsigned i = 0; i < width / 8 && offset + i < kSize; ++i) {
    const uint8_t byte = static_cast<uint8_t>(value >> (8 * i));
    const uint8_t mask = writable_[offset + i];
    bytes_[offset + i] = static_cast<uint8_t>((bytes_[offset + i] & ~mask) | (byte & mask));
  }
}

void PciConfigSpace::Define(unsigned offset, unsigned width, uint64_t value, uint64_t writable) {
  Set(offset, width, value);
  for (unsigned i = 0; i < width / 8 && offset + i < kSize; ++i) {
    writable_[offset + i] = static_cast<uint8_t>(writable >> (8 * i));
  }
}

void PciConfigSpace::Set(unsigned offset, unsigned width, uint64_t value) {
  Changed();
  for (unsigned i = 0; i < width / 8 && offset + i < kSize; ++i) {
    bytes_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

void PciConfigSpace::ResetWritableBits() {
  Changed();
  for (unsigned i = 0; i < kSize; ++i)
    bytes_[i] = static_cast<uint8_t>(bytes_[i] & ~writable_[i]);
}

} // namespace sim
