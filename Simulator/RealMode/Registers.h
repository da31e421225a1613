// The registers a real-mode caller hands an interrupt service and gets back:
// the general and index registers, DS, ES and FLAGS, 16 bits each.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace sim {

enum class Register { Ax, Bx, Cx, Dx, Si, Di, Bp, Ds, Es, Flags };
inline constexpr size_t kRegisterCount = 10;

// In the order of Register, as a caller names them.
inline constexpr std::array<std::string_view, kRegisterCount> kRegisterNames = {
    "ax", "bx", "cx", "dx", "si", "di", "bp", "ds", "es", "flags"};

// FLAGS bit 1 always reads as 1; IF is set, as for a caller that runs with
// interrupts enabled.
inline constexpr uint16_t kFlagsReserved = 0x0002;
inline constexpr uint16_t kFlagsTrap = 0x0100;
inline constexpr uint16_t kFlagsInterrupt = 0x0200;
inline constexpr uint16_t kCallerFlags = kFlagsReserved | kFlagsInterrupt;

struct RealModeRegisters {
  std::array<uint16_t, kRegisterCount> values{0, 0, 0, 0, 0, 0, 0, 0, 0, kCallerFlags};

  uint16_t &operator[](Register r) { return values[static_cast<size_t>(r)]; }
  uint16_t operator[](Register r) const { return values[static_cast<size_t>(r)]; }
  friend bool operator==(const RealModeRegisters &, const RealModeRegisters &) = default;
};

// A segment:offset pair and the linear address it designates.
struct RealModeAddress {
  uint16_t segment = 0;
  uint16_t offset = 0;
  constexpr uint32_t Linear() const { return uint32_t{segment} * 16 + offset; }
  friend bool operator==(const RealModeAddress &, const RealModeAddress &) = default;
};

// "SSSS:OOOO", as real-mode addresses are written.
std::string AddressText(RealModeAddress address);

} // namespace sim
