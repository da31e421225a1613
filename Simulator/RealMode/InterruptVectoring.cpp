#include "Simulator/RealMode/InterruptVectoring.h"

#include <unicorn/unicorn.h>

#include "Simulator/RealMode/Registers.h"

namespace sim {
namespace {

constexpr uint8_t kInt3 = 0xCC;
constexpr uint8_t kIntImm8 = 0xCD;
constexpr uint8_t kInto = 0xCE;
constexpr uint32_t kBreakpointVector = 3;
constexpr uint32_t kOverflowVector = 4;

// Byte `back` bytes before CS:IP, with the offset wrapping in its segment.
uint32_t Before(RealModeAddress address, uint16_t back) {
  return RealModeAddress{address.segment, static_cast<uint16_t>(address.offset - back)}.Linear();
}

} // namespace

InterruptVectoring::InterruptVectoring(RealModeEngine &engine, MemoryShare &memory, RunEnd &end)
    : engine_(engine), memory_(memory), end_(end) {
  engine_.AddHook(UC_HOOK_INTR, reinterpret_cast<void *>(&InterruptVectoring::OnInterrupt), this);
}

void InterruptVectoring::OnInterrupt(void *, uint32_t number, void *context) {
  auto &self = *static_cast<InterruptVectoring *>(context);
  const RealModeAddress next = self.engine_.CodeAddress();
  if (self.IsSoftwareInterrupt(number, next))
    self.Vector(static_cast<uint8_t>(number), next);
  else
    self.end_.Finish(InvocationEnd::Fault,
                     "processor exception " + std::to_string(number) + " at " + AddressText(next));
}

// For a software interrupt the engine reports CS:IP past the instruction;
// an exception reports the faulting instruction, which is not an INT.
bool InterruptVectoring::IsSoftwareInterrupt(uint32_t number, RealModeAddress next) {
  const auto byteAt = [&](uint32_t linear) {
    return linear < RealModeEngine::kMemorySize ? uint32_t{engine_.ReadMemory(linear, 1)[0]} : 0u;
  };
  if (byteAt(Before(next, 2)) == kIntImm8 && byteAt(Before(next, 1)) == number)
    return true;
  return (number == kBreakpointVector && byteAt(Before(next, 1)) == kInt3) ||
         (number == kOverflowVector && byteAt(Before(next, 1)) == kInto);
}

void InterruptVectoring::Vector(uint8_t number, RealModeAddress next) {
  const uint16_t flags = engine_.Get(Register::Flags);
  if (!Push(flags) || !Push(next.segment) || !Push(next.offset))
    return;
  engine_.Set(Register::Flags, flags & ~(kFlagsInterrupt | kFlagsTrap));
  const uint32_t entry = uint32_t{number} * 4;
  engine_.SetCodeAddress({engine_.Read16(entry + 2), engine_.Read16(entry)});
}

bool InterruptVectoring::Push(uint16_t value) {
  RealModeAddress stack = engine_.StackAddress();
  stack.offset = static_cast<uint16_t>(stack.offset - 2);
  if (stack.Linear() + 2 > RealModeEngine::kMemorySize) {
    end_.Finish(InvocationEnd::Fault,
                "interrupt frame at " + AddressText(stack) + " would lie above 1 MiB");
    return false;
  }
  engine_.Write16(stack.Linear(), value);
  memory_.Note(stack.Linear(), value, 2);
  engine_.SetStackAddress(stack);
  return true;
}

} // namespace sim
