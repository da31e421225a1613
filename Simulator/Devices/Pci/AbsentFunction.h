// A configuration access that reaches no function completes with all ones
// (a master abort). Reading the vendor ID is how software asks whether a
// function is there, so that read is fair; any other register read, and
// any write, acts on a function the driver has not found, and is a breach.
#pragma once

#include <cstdint>

namespace sim {

void ReportAbsentFunctionAccess(bool write, uint8_t bus, uint8_t device, uint8_t function,
                                unsigned reg, unsigned width);

} // namespace sim
