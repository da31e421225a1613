// Addresses and register contents as the reports write them: "0x" and hex.
#pragma once

#include <cstdint>
#include <string>

namespace lhs {

// "0x" and at least `digits` upper-case hex digits.
std::string HexText(uint64_t value, int digits = 1);
// Exactly `digits` hex digits, no prefix: "F000".
std::string HexDigits(uint64_t value, int digits);

} // namespace lhs
