/*
 * Turns a line control value into a frame's shape and bit levels, and a span of half bits into
 * nanoseconds, keeping no state between calls.
 */
#include "Simulator/Devices/Uart/UartFrame.h"

#include <bit>

namespace sim {
UartFrameFormat UartFrameFormat::FromLcr(uint8_t lineControl) {
  UartFrameFormat format;
  format.dataBits = 5 + (lineControl & lcr::kWordLength);
  format.parity = (lineControl & lcr::kParityEnable) != 0;
  // 0x04 gives 5 data bits and 3 half bits of stop, 0x07 gives 8 and 4.
  if ((lineControl & lcr::kTwoStopBits) != 0)
    format.stopHalfBits = format.dataBits == 5 ? 3 : 4;
  return format;
}

bool FrameBitLevel(uint8_t lineControl, uint8_t value, unsigned index) {
  const UartFrameFormat format = UartFrameFormat::FromLcr(lineControl);
  if (index == 0)
    return false; // start bit
  const unsigned dataMask = (1u << format.dataBits) - 1;
  const unsigned data = value & dataMask;
  if (index <= format.dataBits)
    return ((data >> (index - 1)) & 1) != 0;
  if (format.parity && index == format.dataBits + 1) {
    const bool even = (lineControl & lcr::kEvenParity) != 0;
    if ((lineControl & lcr::kStickParity) != 0)
      return !even;
    // Three ones, as in 0x07, make the parity bit 1 for even and 0 for odd.
    const bool oddOnes = (std::popcount(data) & 1) != 0;
    // Even parity makes the ones of data and parity even, odd makes them odd.
    return even ? oddOnes : !oddOnes;
  }
  return true; // stop bits
}

uint64_t HalfBitsNs(uint64_t halfBits, uint16_t divisor) {
  const uint64_t clocks = divisor == 0 ? 65536 : divisor;
  // Dividing last drops only the final fraction: 20 half bits at divisor 1 give 86805 ns.
  return halfBits * clocks * 16 * 1'000'000'000ULL / (2 * kUartInputClockHz);
}

} // namespace sim
