// The debug library's serial port for these tests: records each write call
// as one string, so a test sees message boundaries as well as bytes.
#include "Tests/Library/DebugLib/RecordingSerialPort.h"

#include <Library/SerialPortLib.h>

namespace test {
std::vector<std::string> &SerialWrites() {
  static std::vector<std::string> writes;
  return writes;
}
} // namespace test

extern "C" RETURN_STATUS SerialPortInitialize(VOID) {
  return RETURN_SUCCESS;
}

extern "C" UINTN SerialPortWrite(UINT8 *Buffer, UINTN NumberOfBytes) {
  test::SerialWrites().emplace_back(reinterpret_cast<const char *>(Buffer), NumberOfBytes);
  return NumberOfBytes;
}
