// The caller of an invocation: `INT n` at the top of conventional memory,
// below the extended BIOS data area, with its own stack beneath it. The run
// ends when execution comes back to the instruction after the INT.
#pragma once

#include <cstdint>

#include "Simulator/RealMode/Invocation.h"
#include "Simulator/RealMode/RealModeEngine.h"

namespace sim {

class CallerStub {
public:
  static constexpr uint16_t kSegment = 0x9000;
  static constexpr uint16_t kEntryOffset = 0xF000;
  // The stack grows down from the stub's first byte: 60 KiB.
  static constexpr RealModeAddress kStackTop{kSegment, kEntryOffset};
  static constexpr RealModeAddress kEntry{kSegment, kEntryOffset};
  static constexpr RealModeAddress kReturnPoint{kSegment, kEntryOffset + 2}; // after CD nn
  // The stack and the stub, which belong to the harness rather than to the
  // code under test. Only the stub's own bytes are code: execution anywhere
  // else in the area has no code to run.
  static constexpr LinearRange kArea{uint32_t{kSegment} * 16, kEntry.Linear() + 16};

  // Writes the stub and points CS:IP and SS:SP at it.
  static void Place(RealModeEngine &engine, uint8_t vector);
};

} // namespace sim
