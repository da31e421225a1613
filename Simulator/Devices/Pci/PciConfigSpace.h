// The configuration space of one PCI function, 4 KiB as PCI Express has it
// (the 0xCF8 ports reach its first 256 bytes, the memory-mapped window all
// of it): bytes with a per-bit mask of what software may change. Read-only bits (type flags of a
// BAR, the low address bits that give its size) keep their value whatever
// is written, which is how software sizes and probes a function.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace sim {

namespace detail {
inline constinit std::atomic<uint64_t> gConfigurationChanges{0};
} // namespace detail

// Changes made to any function's configuration space in this process so
// far. What a function decodes follows its own registers and those of the
// bridges above it, so a decoding worked out at one count holds for as
// long as the count stays (and no recovery from D3hot on the way ends).
// One count for the whole process: a change on one machine makes every
// machine work its decoding out again, which is only early, never wrong.
inline uint64_t ConfigurationChanges() {
  return detail::gConfigurationChanges.load(std::memory_order_relaxed);
}

class PciConfigSpace {
public:
  static constexpr unsigned kSize = 4096;

  // Little-endian access of 8, 16 or 32 bits; bytes past the end read all ones.
  uint64_t Read(unsigned offset, unsigned width) const;
  // Changes only the writable bits.
  void Write(unsigned offset, unsigned width, uint64_t value);

  // Gives a register its reset value and its writable bits.
  void Define(unsigned offset, unsigned width, uint64_t value, uint64_t writable);
  // The device's own update of a register, read-only bits included.
  void Set(unsigned offset, unsigned width, uint64_t value);
  // An internal reset: every writable bit back to 0, its value after reset.
  void ResetWritableBits();

private:
  std::array<uint8_t, kSize> bytes_{};
  std::array<uint8_t, kSize> writable_{};
};

} // namespace sim
