/*
 * Pads both parts to four upper-case hex digits: segment 0x40, offset 0x17 gives 0040:0017.
 */
#include "Simulator/RealMode/Registers.h"

#include <cstdio>

namespace sim {

std::string AddressText(RealModeAddress address) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", address.segment, address.offset);
  return text;
}

} // namespace sim
