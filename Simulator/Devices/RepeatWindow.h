// Time that only passes. A driver that waits on hardware polls one register
// tens of thousands of times while nothing but time can change what it
// reads: a frame still on the line, flow control held off, a transmitter
// that never drains. A device model says, of a read it has just answered,
// until what virtual time the same read would give the same value with no
// side effect (its next event: a frame ending); the bus keeps that answer
// and serves exact repeats of the read from it up to that time without
// asking the device. A served read is charged its time, counted, traced and
// shown to the bus's observer as any other, so nothing a run reports tells
// the two apart.
//
// Anything else that happens on the machine ends every bus's window: an
// access the bus carries out the ordinary way (any write, any other read,
// on any bus), a mapping changed, a rule breach recorded, and a device,
// its decoding or its peer changed by anything but a bus access (a test, a
// scenario, a model's own setter), which calls EndRepeatWindows. The count
// of such events is one for the whole process: a change on one machine
// ends the windows of all, which is only early, never wrong.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>

namespace sim {

// A device's answer that nothing but a change of the machine alters.
inline constexpr uint64_t kSameForever = std::numeric_limits<uint64_t>::max();

namespace detail {
inline constinit std::atomic<uint64_t> gMachineEvents{0};
inline constinit std::atomic<uint64_t> gRepeatsServed{0};
inline constinit std::atomic<bool> gServeRepeats{true};
} // namespace detail

// A machine's state changed other than by a repeated read. An atomic
// increment: the count must never go back, or a window opened before a
// change could match again after it.
inline void EndRepeatWindows() {
  detail::gMachineEvents.fetch_add(1, std::memory_order_relaxed);
}

inline uint64_t MachineEvents() {
  return detail::gMachineEvents.load(std::memory_order_relaxed);
}

// Reads served from a kept answer in this process so far: the polls that
// found only time passing. A benchmark or test takes the difference over a run.
inline uint64_t RepeatedReadsServed() {
  return detail::gRepeatsServed.load(std::memory_order_relaxed);
}
// A tally, not a rule: a load and a store, which cost a served read less
// than a locked increment; threads serving at once may lose a count.
inline void CountRepeatServed() {
  auto &served = detail::gRepeatsServed;
  served.store(served.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// For the test that runs the same machine both ways: with false, every
// read is asked of its device again.
inline void ServeRepeatedReads(bool on) {
  detail::gServeRepeats.store(on, std::memory_order_relaxed);
}

inline bool ServingRepeatedReads() {
  return detail::gServeRepeats.load(std::memory_order_relaxed);
}

// One bus's kept answer: the read (width, address), its value, the virtual
// time it holds until and the machine event count it was given at.
class RepeatWindow {
public:
  bool Covers(unsigned width, uint64_t address, uint64_t nowNs) const {
    return address == address_ && width == width_ && nowNs < untilNs_ && events_ == MachineEvents();
  }
  uint64_t Value() const { return value_; }

  void Open(unsigned width, uint64_t address, uint64_t value, uint64_t untilNs, uint64_t events) {
    width_ = width;
    address_ = address;
    value_ = value;
    untilNs_ = untilNs;
    events_ = events;
  }

private:
  unsigned width_ = 0; // no read has width 0: nothing is covered before Open
  uint64_t address_ = 0;
  uint64_t value_ = 0;
  uint64_t untilNs_ = 0;
  uint64_t events_ = 0;
};

} // namespace sim
