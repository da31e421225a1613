// The caller idling in real mode with interrupts on (STI, then HLT in a
// loop) while virtual time runs from one timer interrupt to the next:
// channel 0 of the 8254 raises IRQ0 at the BIOS rate, and each edge the
// master 8259 delivers (unmasked, nothing of the same priority in service)
// is taken as a hardware interrupt at the vector it gives. One engine
// serves every tick; a tick ends when its handler returns to the loop's
// HLT. The idle ends after the ticks asked for, or at the first tick that
// runs past the instruction bound, faults, or cannot be delivered because
// the one before it never got its EOI.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Simulator/RealMode/Invocation.h"

namespace sim {

class Pic8259;
class Pit8254;
class VirtualClock;

struct IdleSetup {
  uint64_t ticks = 1;
  uint64_t instructionLimit = 1'000'000; // per tick
  // Where entries are counted: each installed copy's entry and each
  // original vector, as linear addresses.
  std::vector<uint32_t> entries;
  // Where code was placed; a range of its own for every piece whose
  // entries count apart (each BIOS entry is one).
  std::vector<LinearRange> code;
  bool shadowLocked = false;
};

enum class IdleEnd {
  Ticks, // every tick was delivered and its handler came back to the loop
  Limit, // a tick's handler ran out of instructions
  Eoi,   // a tick could not be delivered: the one before was never ended at the 8259
  Fault, // an exception, code nowhere placed, a HLT elsewhere, IRQ0 masked
};

struct IdleEntry {
  RealModeAddress address;
  uint64_t count = 0;
};

struct IdleResult {
  uint64_t ticks = 0;             // timer interrupts delivered
  uint32_t bdaTickCount = 0;      // 0040:006C at the end
  uint64_t virtualNs = 0;         // virtual time the idle took
  std::vector<IdleEntry> entries; // by address
  std::vector<MemoryRun> memoryWrites;
  std::vector<PortAccessRecord> portWrites;
  IdleEnd end = IdleEnd::Fault;
  std::string reason;
  bool truncated = false; // the port write list reached its bound
};

struct IdleMachine {
  PhysicalMemory &memory;
  PortBus &ports;
  VirtualClock &clock;
  const Pit8254 &timer;
  Pic8259 &master;
};

IdleResult Idle(const IdleMachine &machine, const IdleSetup &setup);

} // namespace sim
