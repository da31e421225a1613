// The values of --invoke N[:REG=VALUE,...], --invoke-limit N and --idle-ticks N.
#pragma once

#include <cstdint>
#include <string>

#include "Simulator/RealMode/Registers.h"

namespace lhs {

inline constexpr uint64_t kDefaultInvokeLimit = 1'000'000;
// The most ticks an idle runs: about an hour and a half of real mode at 18.2 Hz.
inline constexpr uint64_t kMaxIdleTicks = 100'000;

struct InvokeRequest {
  uint8_t vector = 0;
  sim::RealModeRegisters registers; // the caller's defaults with the given values
};

// N below 0x20 and values up to 0xFFFF, each decimal or 0x-hex; a register
// may be named once. Refuses anything else with a BadInput naming --invoke.
InvokeRequest ParseInvokeRequest(const std::string &text);
// A positive count, decimal or 0x-hex.
uint64_t ParseInvokeLimit(const std::string &text);
// 1 to kMaxIdleTicks, decimal or 0x-hex.
uint64_t ParseIdleTicks(const std::string &text);

} // namespace lhs
