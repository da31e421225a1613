// One asynchronous frame as the 16550's line control register shapes it,
// and its timing at a divisor of the 1.8432 MHz input clock. The UART model
// times its frames by these rules and the waveform draws the line by them,
// so the two cannot disagree.
#pragma once

#include <cstdint>

#include "Simulator/Devices/Uart/UartRegisters.h"

namespace sim {

constexpr uint64_t kUartInputClockHz = 1'843'200;

namespace lcr = uart::lcr; // the line control bits that shape a frame

struct UartFrameFormat {
  unsigned dataBits = 8;
  bool parity = false;
  unsigned stopHalfBits = 2; // counted in half bits: 1.5 stop bits exist

  static UartFrameFormat FromLcr(uint8_t lineControl);
  // Start, data and parity bits: the bits whose level depends on the byte.
  unsigned LeadingBits() const { return 1 + dataBits + (parity ? 1 : 0); }
  unsigned HalfBits() const { return 2 * LeadingBits() + stopHalfBits; }
};

// The level of bit `index` of the frame that carries `value` (0: the start
// bit, then data least significant first, then parity); stop bits and the
// idle line are high.
bool FrameBitLevel(uint8_t lineControl, uint8_t value, unsigned index);

// Nanoseconds from a frame's start to the end of `halfBits` half bit times.
// One bit lasts divisor x 16 cycles of the input clock; a divisor of 0
// divides by 65536 on the parts that accept it.
uint64_t HalfBitsNs(uint64_t halfBits, uint16_t divisor);

} // namespace sim
