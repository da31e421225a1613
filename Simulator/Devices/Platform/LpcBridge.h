// The chipset's LPC bridge (bus 0, device 31, function 0) as far as its
// legacy I/O decoding goes: register 0x80 picks the COM and floppy ranges,
// register 0x82 enables them. A port of a range that is not enabled is not
// forwarded to the LPC bus, so the Super I/O behind it does not see it.
#pragma once

#include <cstdint>

#include "Simulator/Devices/Pci/PciConfigSpace.h"

namespace sim {

class LpcBridge : public PciConfigSpace {
public:
  LpcBridge();

  static constexpr uint8_t kBus = 0, kDevice = 31, kFunction = 0;
  static constexpr uint8_t kDecodeRanges = 0x80;
  static constexpr uint8_t kDecodeEnables = 0x82;

  uint16_t DecodeRanges() const { return static_cast<uint16_t>(Read(kDecodeRanges, 16)); }
  uint16_t DecodeEnables() const { return static_cast<uint16_t>(Read(kDecodeEnables, 16)); }
  // Both registers as earlier firmware leaves them when it enabled serial output.
  void SetDecode(uint16_t ranges, uint16_t enables);

  // TRUE when the bridge forwards this I/O port to the LPC bus.
  bool Decodes(uint16_t port) const;
};

} // namespace sim
