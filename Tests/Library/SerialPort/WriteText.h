// SerialPortWrite of a string, for the tests that send text: the library
// takes a mutable buffer, so the text is copied first.
#pragma once

#include <string>

#include <Library/SerialPortLib.h>

namespace test {

inline UINTN WriteText(const std::string &text) {
  std::string copy = text;
  return SerialPortWrite(reinterpret_cast<UINT8 *>(copy.data()), copy.size());
}

} // namespace test
