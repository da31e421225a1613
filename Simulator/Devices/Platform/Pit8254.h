// The 8254 programmable interval timer as the driver may use it: channel 2,
// clocked at 1.193182 MHz from the virtual clock, with its gate and output
// in system control port B (0x61). Channels 0 and 1 drive the firmware's
// tick and memory refresh; any access to them is a breach, as is counting
// in what the model does not implement (BCD, modes other than 0 and 2), so
// a driver that relies on them fails its test. Channel 2 may be put in any
// mode and its status read back.
//
// Channel 2's mode and port B's gate and speaker bits are the firmware's:
// the firmware left them as the options say, and whenever it has the
// machine again (CheckLeftAsFound) they must be as it left them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Simulator/Devices/Bus.h"

namespace sim {

struct Pit8254Options {
  // Channel 2 counts while its gate is high; false: it never counts (a gate
  // the chipset holds low, or no timer at all behind the ports).
  bool counting = true;
  // Channel 2's control word as the firmware left it (mode 3, the speaker's
  // square wave, both count bytes) and port B's bits 0-1 (gate, speaker).
  uint8_t firmwareControl = 0xB6;
  uint8_t firmwarePortB = 0x00;
};

class Pit8254 {
public:
  static constexpr uint64_t kCounterPorts = 0x40; // 0x40-0x42 counters, 0x43 control word
  static constexpr uint64_t kCounterPortCount = 4;
  static constexpr uint64_t kPortB = 0x61;
  static constexpr uint64_t kInputHz = 1193182;

  explicit Pit8254(const VirtualClock &clock, const Pit8254Options &options = {});
  Pit8254(const Pit8254 &) = delete;
  Pit8254 &operator=(const Pit8254 &) = delete;

  // What to map at kCounterPorts and kPortB.
  BusDevice &Counters() { return counters_; }
  BusDevice &PortB() { return portB_; }

  // The firmware has the machine again: a breach unless channel 2's mode and
  // port B's bits 0-1 are as it left them. Each change is reported once.
  void CheckLeftAsFound();
  // Channel 2's programming as a control word has it (access, mode, BCD).
  uint8_t Channel2Control() const;
  uint8_t PortBTimerBits() const;
  // Input clock edges since virtual time 0.
  uint64_t TickNow() const;

  // Channel 0 as the BIOS set it (mode 3, its full count of 65536): it
  // counts from virtual time 0 on, and every full count raises IRQ0 once.
  static constexpr uint64_t kChannel0Divisor = 0x10000;
  // IRQ0 edges raised by now, and the virtual time of edge `edge` (from 1).
  uint64_t Channel0Edges() const { return TickNow() / kChannel0Divisor; }
  static uint64_t Channel0EdgeNs(uint64_t edge);

private:
  uint64_t ReadCounterPort(uint64_t offset, unsigned width);
  void WriteCounterPort(uint64_t offset, unsigned width, uint64_t value);
  uint64_t ReadPortB(uint64_t offset, unsigned width);
  void WritePortB(uint64_t offset, unsigned width, uint64_t value);
  void Breach(std::string rule);
  void ControlWord(uint8_t value);
  void ReadBack(uint8_t value);
  bool CountingModelled(const char *what);
  void WriteCount(uint8_t value);
  uint8_t ReadCount();
  void SetGate(bool high);
  uint64_t Elapsed() const; // ticks counted since the count was loaded
  uint16_t Count() const;
  bool Out() const;

  const VirtualClock &clock_;
  DecodedRange<Pit8254, &Pit8254::ReadCounterPort, &Pit8254::WriteCounterPort> counters_{*this};
  DecodedRange<Pit8254, &Pit8254::ReadPortB, &Pit8254::WritePortB> portB_{*this};

  bool counting_;
  uint8_t foundControl_;
  uint8_t foundPortB_;
  uint8_t mode_ = 0;
  bool bcd_ = false;
  bool statusLatched_ = false;
  uint8_t status_ = 0;
  uint8_t access_ = 3;     // 1: LSB only, 2: MSB only, 3: LSB then MSB
  bool writeHigh_ = false; // the next count byte written is the MSB
  bool readHigh_ = false;  // the next count byte read is the MSB
  uint8_t lowWritten_ = 0;
  uint32_t reload_ = 0x10000;
  bool loaded_ = false;
  bool gate_ = false;
  uint64_t countedBefore_ = 0; // ticks counted before the gate last went low
  uint64_t countingFrom_ = 0;  // first tick counted since the gate rose or the count loaded
  bool latched_ = false;
  uint16_t latch_ = 0;
  uint8_t portBLow_ = 0; // bits 3-2 (NMI enables) and 1 (speaker data)
};

} // namespace sim
