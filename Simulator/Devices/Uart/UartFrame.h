// One asynchronous frame as the 16550's line control register shapes it,
// and its timing at a divisor of the 1.8432 MHz input clock. The UART model
// times its frames by these rules and the waveform draws the line by them,
// so the two cannot disagree.
#pragma once

#include <cstdint>

namespace sim {

constexpr uint64_t kUartInputClockHz = 1'843'200;

// Line control register (offset 3).
namespace lcr {
constexpr uint8_t kWordLength = 0x03;   // 5 + n data bits
constexpr uint8_t kTwoStopBits = 0x04;  // 2 stop bits, 1.5 with 5-bit words
constexpr uint8_t kParityEnable = 0x08; //
constexpr uint8_t kEvenParity = 0x10;   // with stick parity: the parity bit is 0
constexpr uint8_t kStickParity = 0x20;  // parity bit fixed, 1 unless even is set
constexpr uint8_t kBreak = 0x40;        // holds the line low (spacing)
constexpr uint8_t kDlab = 0x80;         // offsets 0 and 1 reach the divisor latch
} // namespace lcr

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
