/*
 * Turns the embedded hex text into bytes once, on first request, and gives every caller a view of
 * that one copy.
 */
#include "Simulator/Machine/CompatibilityBiosImage.h"

#include <cstring>
#include <vector>

// The flat image in upper-case hex digits, embedded by the build.
extern const char kCompatibilityBiosHex[];

namespace sim {
namespace {

// Takes only 0-9 and A-F: 'C' gives 67 - 65 + 10 = 12, while a lower-case letter would give a
// value above 15.
uint8_t Nibble(char digit) {
  return static_cast<uint8_t>(digit <= '9' ? digit - '0' : digit - 'A' + 10);
}

std::vector<uint8_t> Decode() {
  const size_t digits = std::strlen(kCompatibilityBiosHex);
  std::vector<uint8_t> bytes(digits / 2);
  // The high digit comes first, so "3F" becomes 0x3F; an odd last digit is dropped by the halving
  // above.
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>(Nibble(kCompatibilityBiosHex[2 * i]) << 4 |
                                    Nibble(kCompatibilityBiosHex[2 * i + 1]));
  return bytes;
}

} // namespace

std::span<const uint8_t> CompatibilityBiosImage() {
  // Initialized once even with several threads calling, and never changed after, so the returned
  // spans stay valid.
  static const std::vector<uint8_t> image = Decode();
  return image;
}

} // namespace sim
