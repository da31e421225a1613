// Stand-in for the serial port library until the UART driver is linked:
// records every byte the debug library writes.
#include "Platform/Host/HostSerial.h"

#include <Library/SerialPortLib.h>

namespace {
std::string &Captured() {
  static std::string text;
  return text;
}
} // namespace

extern "C" RETURN_STATUS SerialPortInitialize(VOID) {
  return RETURN_SUCCESS;
}

extern "C" UINTN SerialPortWrite(UINT8 *Buffer, UINTN NumberOfBytes) {
  if (Buffer == nullptr)
    return 0;
  Captured().append(reinterpret_cast<const char *>(Buffer), NumberOfBytes);
  return NumberOfBytes;
}

namespace host {
std::string SerialOutput() {
  return Captured();
}
void ClearSerialOutput() {
  Captured().clear();
}
} // namespace host
