/*
 * Carries out in software what the processor does on an interrupt. Unicorn's interrupt hook calls
 * OnInterrupt, which reads CS:IP and asks IsSoftwareInterrupt whether the last started instruction
 * explains the number. If so, Vector pushes the frame through Push and moves CS:IP to the handler;
 * if not, the run ends as a fault. Deliver enters at Vector directly, with no such test. The
 * instruction trail must be noted before the interrupt hook runs, since the decision rests on it.
 */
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

// Segment overrides, operand and address size, LOCK and the repeats: the
// bytes that may stand before an opcode.
constexpr bool IsPrefix(uint8_t byte) {
  switch (byte) {
  case 0x26:
  case 0x2E:
  case 0x36:
  case 0x3E:
  case 0x64:
  case 0x65:
  case 0x66:
  case 0x67:
  case 0xF0:
  case 0xF2:
  case 0xF3:
    return true;
  default:
    return false;
  }
}

// The longest instruction the processor decodes.
constexpr uint32_t kMaxInstructionLength = 15;

} // namespace

InterruptVectoring::InterruptVectoring(RealModeEngine &engine, MemoryShare &memory,
                                       const InstructionTrail &watch, RunEnd &end)
    : engine_(engine), memory_(memory), watch_(watch), end_(end) {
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
// for an exception, the faulting instruction itself.
bool InterruptVectoring::IsSoftwareInterrupt(uint32_t number, RealModeAddress next) {
  // With no instruction noted, nothing can have raised a software interrupt, so the number counts
  // as an exception.
  const std::optional<uint32_t> raisedAt = watch_.LastInstruction();
  if (!raisedAt)
    return false;
  const uint32_t codeBase = uint32_t{next.segment} * 16;
  const auto byteAt = [&](uint32_t length) -> std::optional<uint8_t> {
    const uint32_t linear = *raisedAt + length;
    // ReadMemory throws on unmapped addresses, so a byte past 1 MiB is reported as absent instead.
    if (linear >= RealModeEngine::kMemorySize)
      return std::nullopt;
    return engine_.ReadMemory(linear, 1)[0];
  };
  // Where the instruction ends, as an offset in CS, must be where the
  // engine resumes.
  const auto endsAtNext = [&](uint32_t length) {
    // The cast wraps the offset at 64 KiB as IP does. With CS 0x1000 and an INT n at linear
    // 0x10020, length 2 gives 0x0022, which must equal the reported IP.
    return static_cast<uint16_t>(*raisedAt - codeBase + length) == next.offset;
  };
  uint32_t at = 0;
  while (at < kMaxInstructionLength && byteAt(at) && IsPrefix(*byteAt(at)))
    ++at;
  const std::optional<uint8_t> opcode = byteAt(at);
  if (!opcode)
    return false;
  // The immediate must match the number as well; an absent byte compares unequal to any number.
  if (*opcode == kIntImm8)
    return byteAt(at + 1) == number && endsAtNext(at + 2);
  return ((*opcode == kInt3 && number == kBreakpointVector) ||
          (*opcode == kInto && number == kOverflowVector)) &&
         endsAtNext(at + 1);
}

void InterruptVectoring::Vector(uint8_t number, RealModeAddress next) {
  const uint16_t flags = engine_.Get(Register::Flags);
  // This order leaves IP lowest on the stack, where IRET pops it first. A failed push returns
  // before FLAGS and CS:IP change.
  if (!Push(flags) || !Push(next.segment) || !Push(next.offset))
    return;
  engine_.Set(Register::Flags, flags & ~(kFlagsInterrupt | kFlagsTrap));
  // Each entry holds the offset, then the segment: vector 0x10 takes IP from 0x40 and CS from
  // 0x42.
  const uint32_t entry = uint32_t{number} * 4;
  engine_.SetCodeAddress({engine_.Read16(entry + 2), engine_.Read16(entry)});
}

bool InterruptVectoring::Push(uint16_t value) {
  RealModeAddress stack = engine_.StackAddress();
  // SP wraps within its segment, so a push at SP 0 stores at offset 0xFFFE.
  stack.offset = static_cast<uint16_t>(stack.offset - 2);
  if (stack.Linear() + 2 > RealModeEngine::kMemorySize) {
    end_.Finish(InvocationEnd::Fault,
                "interrupt frame at " + AddressText(stack) + " would lie above 1 MiB");
    return false;
  }
  engine_.Write16(stack.Linear(), value);
  // Write16 goes through Unicorn's memory API, which fires no write hook, so the bytes have to be
  // noted by hand.
  memory_.Note(stack.Linear(), value, 2);
  engine_.SetStackAddress(stack);
  return true;
}

} // namespace sim
