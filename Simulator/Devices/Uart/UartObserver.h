// What a UART model tells whoever watches its line as virtual time passes:
// each frame as it enters the shift register, the transmit status (FIFO
// count, THRE, TEMT) at each change, and the line and modem control bits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

// Modem control register (offset 4): the outputs the UART drives.
namespace mcr {
constexpr uint8_t kDtr = 0x01;
constexpr uint8_t kRts = 0x02;
constexpr uint8_t kOut2 = 0x08;
} // namespace mcr

// Modem status register (offset 6): the inputs as the peer drives them.
namespace msr {
constexpr uint8_t kCts = 0x10;
constexpr uint8_t kDsr = 0x20;
constexpr uint8_t kDcd = 0x80;
} // namespace msr

struct UartFrame {
  uint8_t value;
  uint8_t lcr; // the line control in force when the frame started
  uint16_t divisor;
  uint64_t startNs;
  uint64_t endNs; // end of the last stop bit
};

struct UartTransmitStatus {
  size_t fifoCount = 0; // bytes waiting behind the shift register
  bool thre = true;
  bool temt = true;
  friend bool operator==(const UartTransmitStatus &, const UartTransmitStatus &) = default;
};

// Calls come in time order. A frame that follows another out of the FIFO is
// told when the model next catches up with the clock, with the time it
// really started: whoever records other events beside these calls
// Uart16550::CatchUp first.
class UartObserver {
public:
  virtual ~UartObserver() = default;
  virtual void FrameStarted(const UartFrame &frame) = 0;
  virtual void TransmitStatusChanged(uint64_t ns, const UartTransmitStatus &status) = 0;
  virtual void ControlChanged(uint64_t ns, uint8_t lcr, uint8_t mcr, uint8_t msr) = 0;
};

} // namespace sim
