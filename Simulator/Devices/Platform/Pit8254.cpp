#include "Simulator/Devices/Platform/Pit8254.h"

#include "Simulator/Binding.h"

namespace sim {
namespace {
// Control word (port 0x43): bits 7-6 select the channel (3: read-back),
// bits 5-4 the access (0: latch), bits 3-1 the mode, bit 0 BCD.
constexpr unsigned kControlOffset = 3;
constexpr unsigned kChannel2Offset = 2;
constexpr uint8_t kSelectShift = 6;
constexpr uint8_t kAccessShift = 4;
constexpr uint8_t kModeShift = 1;
constexpr uint8_t kBcd = 0x01;
constexpr uint8_t kProgramming = 0x3F; // access, mode and BCD bits of a control word
// Read-back command: bit 5 clear latches the counts, bit 4 clear the
// status, bits 3-1 select channels 2, 1 and 0.
constexpr uint8_t kReadBackNoCount = 0x20, kReadBackNoStatus = 0x10;
constexpr uint8_t kReadBackChannel2 = 0x08, kReadBackChannels01 = 0x06;
// Status byte: output, null count, then the programming bits.
constexpr uint8_t kStatusOut = 0x80, kStatusNullCount = 0x40;

// Port B: bit 0 channel 2 gate, bit 1 speaker data, bits 3-2 NMI enables
// (read/write); bit 4 refresh toggle and bit 5 channel 2 output (read-only).
constexpr uint8_t kGate = 0x01;
constexpr uint8_t kFirmwareBits = 0x03; // gate and speaker data
constexpr uint8_t kWritable = 0x0F;
constexpr uint8_t kRefreshToggle = 0x10;
constexpr uint8_t kOut2 = 0x20;
constexpr uint64_t kRefreshPeriodNs = 15085; // the toggle flips every 15.085 us
std::string Hex(uint8_t value) {
  static const char kDigits[] = "0123456789ABCDEF";
  return {kDigits[value >> 4], kDigits[value & 0xF]};
}
} // namespace

Pit8254::Pit8254(const VirtualClock &clock, const Pit8254Options &options)
    : clock_(clock), counting_(options.counting),
      foundControl_(options.firmwareControl & kProgramming),
      foundPortB_(options.firmwarePortB & kFirmwareBits) {
  mode_ = static_cast<uint8_t>((foundControl_ >> kModeShift) & 0x7);
  if (mode_ >= 6)
    mode_ -= 4;
  access_ = static_cast<uint8_t>((foundControl_ >> kAccessShift) & 0x3);
  bcd_ = (foundControl_ & kBcd) != 0;
  portBLow_ = foundPortB_ & ~kGate;
  gate_ = (foundPortB_ & kGate) != 0;
}

uint8_t Pit8254::Channel2Control() const {
  return static_cast<uint8_t>(access_ << kAccessShift | mode_ << kModeShift | (bcd_ ? kBcd : 0));
}

uint8_t Pit8254::PortBTimerBits() const {
  return static_cast<uint8_t>((portBLow_ | (gate_ ? kGate : 0)) & kFirmwareBits);
}

void Pit8254::CheckLeftAsFound() {
  const uint8_t control = Channel2Control();
  const uint8_t portB = PortBTimerBits();
  if (control != foundControl_) {
    Breach("8254 channel 2 left programmed 0x" + Hex(control) + ", the firmware's was 0x" +
           Hex(foundControl_));
    foundControl_ = control;
  }
  if (portB != foundPortB_) {
    Breach("8254 port B gate and speaker bits left 0x" + Hex(portB) + ", the firmware's were 0x" +
           Hex(foundPortB_));
    foundPortB_ = portB;
  }
}

// now * kInputHz / 10^9, rounded down, split at whole seconds so that both
// divisions are 64-bit ones by a constant: every latch and count read of a
// stopwatch asks for it.
uint64_t Pit8254::TickNow() const {
  constexpr uint64_t kNsPerSecond = 1000000000u;
  const uint64_t now = clock_.Now();
  return now / kNsPerSecond * kInputHz + now % kNsPerSecond * kInputHz / kNsPerSecond;
}

// The first nanosecond at which TickNow() reaches the edge's input clock.
uint64_t Pit8254::Channel0EdgeNs(uint64_t edge) {
  const unsigned __int128 ticks = static_cast<unsigned __int128>(edge) * kChannel0Divisor;
  return static_cast<uint64_t>((ticks * 1000000000u + kInputHz - 1) / kInputHz);
}

uint64_t Pit8254::Elapsed() const {
  if (!loaded_ || !counting_)
    return 0;
  const uint64_t now = TickNow();
  const uint64_t running = gate_ && now >= countingFrom_ ? now - countingFrom_ : 0;
  return countedBefore_ + running;
}

uint16_t Pit8254::Count() const {
  if (!loaded_)
    return 0;
  const uint64_t elapsed = Elapsed();
  if (mode_ == 2) // N, N-1, ..., 1, then N again
    return static_cast<uint16_t>(reload_ - elapsed % reload_);
  return static_cast<uint16_t>(reload_ - elapsed); // mode 0 wraps on past 0
}

bool Pit8254::Out() const {
  if (mode_ == 2) // low for the one clock that the count is 1; high while the gate is low
    return !(loaded_ && gate_ && Count() == 1);
  return loaded_ && Elapsed() >= reload_; // mode 0: high from terminal count on
}

void Pit8254::SetGate(bool high) {
  if (high == gate_)
    return;
  if (!high) {
    countedBefore_ = Elapsed();
  } else if (mode_ == 2) {
    countedBefore_ = 0; // a rising gate reloads the count
  }
  gate_ = high;
  countingFrom_ = TickNow() + 1;
}

void Pit8254::Breach(std::string rule) {
  RecordRuleBreach("timer", std::move(rule));
}

bool Pit8254::CountingModelled(const char *what) {
  if (!bcd_ && (mode_ == 0 || mode_ == 2))
    return true;
  Breach(std::string("8254 channel 2 ") + what + " in a mode the model lacks");
  return false;
}

void Pit8254::ReadBack(uint8_t value) {
  if ((value & kReadBackChannels01) != 0) {
    Breach("8254 read-back of channels 0 or 1, which belong to the firmware");
    return;
  }
  if ((value & kReadBackChannel2) == 0)
    return;
  if ((value & kReadBackNoStatus) == 0 && !statusLatched_) {
    statusLatched_ = true;
    status_ = static_cast<uint8_t>((Out() ? kStatusOut : 0) | (loaded_ ? 0 : kStatusNullCount) |
                                   Channel2Control());
  }
  if ((value & kReadBackNoCount) == 0 && !latched_ && CountingModelled("count latched")) {
    latched_ = true;
    latch_ = Count();
    readHigh_ = false;
  }
}

void Pit8254::ControlWord(uint8_t value) {
  const unsigned select = value >> kSelectShift;
  const unsigned access = (value >> kAccessShift) & 0x3;
  if (select == 3) {
    ReadBack(value);
    return;
  }
  if (select != 2) {
    Breach("8254 channel " + std::to_string(select) +
           " belongs to the firmware, not to the driver");
    return;
  }
  if (access == 0) {
    if (!latched_ &&
        CountingModelled("count latched")) { // a second latch before the read is ignored
      latched_ = true;
      latch_ = Count();
      readHigh_ = false;
    }
    return;
  }
  unsigned mode = (value >> kModeShift) & 0x7;
  if (mode >= 6) // 6 and 7 are the other encodings of modes 2 and 3
    mode -= 4;
  mode_ = static_cast<uint8_t>(mode);
  bcd_ = (value & kBcd) != 0;
  access_ = static_cast<uint8_t>(access);
  writeHigh_ = access_ == 2;
  readHigh_ = access_ == 2;
  latched_ = false;
  statusLatched_ = false;
  loaded_ = false; // counting waits for the new count
}

void Pit8254::WriteCount(uint8_t value) {
  uint32_t count = 0;
  if (!CountingModelled("count written"))
    return;
  if (access_ == 3 && !writeHigh_) {
    lowWritten_ = value;
    writeHigh_ = true;
    return;
  }
  if (access_ == 3) {
    count = static_cast<uint32_t>(value) << 8 | lowWritten_;
    writeHigh_ = false;
  } else {
    count = access_ == 1 ? value : static_cast<uint32_t>(value) << 8;
  }
  reload_ = count == 0 ? 0x10000 : count;
  loaded_ = true;
  countedBefore_ = 0;
  countingFrom_ = TickNow() + 1; // the count enters the counter on the next clock
}

uint8_t Pit8254::ReadCount() {
  if (statusLatched_) { // a latched status is read before a latched count
    statusLatched_ = false;
    return status_;
  }
  if (!latched_ && !CountingModelled("count read"))
    return 0xFF;
  const uint16_t value = latched_ ? latch_ : Count();
  const bool high = readHigh_;
  if (access_ == 3) {
    readHigh_ = !readHigh_;
    if (high)
      latched_ = false;
  } else {
    latched_ = false;
  }
  return static_cast<uint8_t>(high ? value >> 8 : value);
}

uint64_t Pit8254::ReadCounterPort(uint64_t offset, unsigned width) {
  if (width != 8 || offset != kChannel2Offset) {
    Breach("8254 read other than a byte of channel 2");
    return 0xFF;
  }
  return ReadCount();
}

void Pit8254::WriteCounterPort(uint64_t offset, unsigned width, uint64_t value) {
  if (width != 8) {
    Breach("8254 write wider than a byte");
  } else if (offset == kControlOffset) {
    ControlWord(static_cast<uint8_t>(value));
  } else if (offset == kChannel2Offset) {
    WriteCount(static_cast<uint8_t>(value));
  } else {
    Breach("8254 channel " + std::to_string(offset) +
           " belongs to the firmware, not to the driver");
  }
}

uint64_t Pit8254::ReadPortB(uint64_t, unsigned) {
  uint8_t value = portBLow_ | (gate_ ? kGate : 0);
  if ((clock_.Now() / kRefreshPeriodNs) % 2 != 0)
    value |= kRefreshToggle;
  if (Out())
    value |= kOut2;
  return value;
}

void Pit8254::WritePortB(uint64_t, unsigned, uint64_t value) {
  portBLow_ = static_cast<uint8_t>(value & kWritable & ~kGate);
  SetGate((value & kGate) != 0);
}

} // namespace sim
