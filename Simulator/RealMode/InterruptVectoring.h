// Real-mode interrupt dispatch, which Unicorn leaves to its interrupt hook:
// for `INT n`, INT3 and INTO the processor pushes FLAGS, CS and IP (of the
// next instruction), clears IF and TF and loads IP and CS from the vector
// table entry at n * 4. Any other interrupt the engine raises is a processor
// exception, which ends the run as a fault: no exception handler exists in
// the simulator to take it. Which of the two it is follows from the
// instruction that raised it, as the watch saw it start: an INT, INT3 or
// INTO whose end is where the engine resumes, or any other instruction,
// whatever the bytes before the return address happen to be.
#pragma once

#include <cstdint>

#include "Simulator/RealMode/ExecutionWatch.h"
#include "Simulator/RealMode/MemoryShare.h"
#include "Simulator/RealMode/RealModeEngine.h"
#include "Simulator/RealMode/RunEnd.h"

namespace sim {

class InterruptVectoring {
public:
  InterruptVectoring(RealModeEngine &engine, MemoryShare &memory, const InstructionTrail &watch,
                     RunEnd &end);

  // A hardware interrupt taken between two instructions: the same frame,
  // with CS:IP where execution would go on.
  void Deliver(uint8_t vector) { Vector(vector, engine_.CodeAddress()); }

private:
  static void OnInterrupt(void *engine, uint32_t number, void *context);
  bool IsSoftwareInterrupt(uint32_t number, RealModeAddress next);
  void Vector(uint8_t number, RealModeAddress next);
  bool Push(uint16_t value);

  RealModeEngine &engine_;
  MemoryShare &memory_;
  const InstructionTrail &watch_;
  RunEnd &end_;
};

} // namespace sim
