#include "Simulator/Devices/Platform/LpcBridge.h"

namespace sim {
namespace {

// The eight bases a COM range field (3 bits) selects; each range is 8 ports.
constexpr uint16_t kComBases[8] = {0x3F8, 0x2F8, 0x220, 0x228, 0x238, 0x2E8, 0x338, 0x3E8};

constexpr uint16_t kComAEnable = 1u << 0;
constexpr uint16_t kComBEnable = 1u << 1;
constexpr uint16_t kFloppyEnable = 1u << 3;
constexpr uint16_t kKeyboardEnable = 1u << 10;

bool InCom(uint16_t port, uint16_t field) {
  const uint16_t base = kComBases[field & 0x7];
  return port >= base && port < base + 8;
}

// Floppy range: 0x3F0-0x3F5 and 0x3F7 with bit 12 clear, 0x370-0x375 and
// 0x377 with it set.
bool InFloppy(uint16_t port, bool secondary) {
  const uint16_t base = secondary ? 0x370 : 0x3F0;
  return (port >= base && port <= base + 5) || port == base + 7;
}

} // namespace

// Only the two decode registers are modelled; they start at 0 (nothing
// forwarded) and software may change every bit of them.
LpcBridge::LpcBridge() {
  Define(kDecodeRanges, 16, 0, 0xFFFF);
  Define(kDecodeEnables, 16, 0, 0xFFFF);
}

void LpcBridge::SetDecode(uint16_t ranges, uint16_t enables) {
  Set(kDecodeRanges, 16, ranges);
  Set(kDecodeEnables, 16, enables);
}

bool LpcBridge::Decodes(uint16_t port) const {
  const uint16_t ranges = DecodeRanges();
  const uint16_t enables = DecodeEnables();
  if ((enables & kComAEnable) && InCom(port, ranges & 0x7))
    return true;
  if ((enables & kComBEnable) && InCom(port, (ranges >> 4) & 0x7))
    return true;
  if ((enables & kFloppyEnable) && InFloppy(port, (ranges & (1u << 12)) != 0))
    return true;
  if ((enables & kKeyboardEnable) && (port == 0x60 || port == 0x64))
    return true;
  return false;
}

} // namespace sim
