// The compatibility module's BIOS (Csm/CompatibilityBios) as the build
// assembled it: the bytes from F000:0000 on, the rest of the segment zero.
#pragma once

#include <cstdint>
#include <span>

namespace sim {

std::span<const uint8_t> CompatibilityBiosImage();

} // namespace sim
