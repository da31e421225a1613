/*
 * Formats numbers as upper-case hex, zero-padded to at least the given digits; HexText prefixes
 * HexDigits' result with 0x.
 */
#include "Tools/LegacyHookSim/HexText.h"

#include <cstdio>

namespace lhs {

std::string HexText(uint64_t value, int digits) {
  return "0x" + HexDigits(value, digits);
}

std::string HexDigits(uint64_t value, int digits) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%0*llX", digits, static_cast<unsigned long long>(value));
  return buffer;
}

} // namespace lhs
