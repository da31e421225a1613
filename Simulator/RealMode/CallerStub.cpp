#include "Simulator/RealMode/CallerStub.h"

namespace sim {

void CallerStub::Place(RealModeEngine &engine, uint8_t vector) {
  // INT imm8, then HLT at the return point: the run ends before the HLT
  // executes, as a return only when the stack holds what it held before
  // the INT; had the watch missed it, the halt would still stop the engine.
  constexpr uint8_t kIntImm8 = 0xCD;
  constexpr uint8_t kHlt = 0xF4;
  const uint8_t code[] = {kIntImm8, vector, kHlt};
  engine.WriteMemory(kEntry.Linear(), code);
  engine.SetStackAddress(kStackTop);
  engine.SetCodeAddress(kEntry);
}

} // namespace sim
