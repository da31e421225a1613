// The values of --invoke N[:REG=VALUE,...] and --invoke-limit N.
#pragma once

#include <cstdint>
#include <string>

#include "Simulator/RealMode/Registers.h"

namespace lhs {

inline constexpr uint64_t kDefaultInvokeLimit = 1'000'000;

struct InvokeRequest {
  uint8_t vector = 0;
  sim::RealModeRegisters registers; // the caller's defaults with the given values
};

// N below 0x20 and values up to 0xFFFF, each decimal or 0x-hex; a register
// may be named once. Refuses anything else with a BadInput naming --invoke.
InvokeRequest ParseInvokeRequest(const std::string &text);
// A positive count, decimal or 0x-hex.
uint64_t ParseInvokeLimit(const std::string &text);

} // namespace lhs
