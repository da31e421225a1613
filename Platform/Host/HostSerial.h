// What the driver has sent to its debug serial port on the host.
#pragma once

#include <string>

namespace host {

// Text that reached the serial line since the last ClearSerialOutput().
std::string SerialOutput();
void ClearSerialOutput();

} // namespace host
