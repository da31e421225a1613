#include "Simulator/RealMode/CallerStub.h"

namespace sim {

void CallerStub::Place(RealModeEngine &engine, uint8_t vector) {
  // INT imm8, then HLT at the return point: the run stops before the HLT
  // executes, and a stray jump to it is a halt, not a return.
  constexpr uint8_t kIntImm8 = 0xCD;
  constexpr uint8_t kHlt = 0xF4;
  const uint8_t code[] = {kIntImm8, vector, kHlt};
  engine.WriteMemory(kEntry.Linear(), code);
  engine.SetStackAddress(kStackTop);
  engine.SetCodeAddress(kEntry);
}

} // namespace sim
