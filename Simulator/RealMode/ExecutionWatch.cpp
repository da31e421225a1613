/*
 * Follows a run instruction by instruction from an engine hook and decides where it ends. Look
 * takes each address before it executes and turns to Enter only when the address lies outside the
 * current segment. Either may finish the shared RunEnd, and a later look then stops the engine
 * without counting. EndOnHalt is for afterwards, when the engine has stopped and no ending has
 * been set.
 */
#include "Simulator/RealMode/ExecutionWatch.h"

#include <algorithm>

#include <unicorn/unicorn.h>

#include "Simulator/RealMode/CallerStub.h"

namespace sim {
namespace {

constexpr uint8_t kHlt = 0xF4;

} // namespace

ExecutionWatch::ExecutionWatch(RealModeEngine &engine, const InvocationSetup &setup,
                               const CodeMap &code, RunEnd &end)
    : engine_(engine), setup_(setup), code_(code), end_(end), sortedEntries_(setup.copyEntries) {
  std::sort(sortedEntries_.begin(), sortedEntries_.end());
  // The hook is given this pointer, so the watch must stay at its address for as long as the
  // engine runs.
  engine_.AddHook(UC_HOOK_CODE, reinterpret_cast<void *>(&ExecutionWatch::OnCode), this);
}

void ExecutionWatch::OnCode(void *, uint64_t address, uint32_t, void *context) {
  static_cast<ExecutionWatch *>(context)->Look(static_cast<uint32_t>(address));
}

bool ExecutionWatch::IsHalt(uint32_t linear) {
  return linear < RealModeEngine::kMemorySize && engine_.ReadMemory(linear, 1)[0] == kHlt;
}

void ExecutionWatch::Step(RealModeAddress address, bool original) {
  if (path_.size() < kMaxPathSteps)
    path_.push_back({address, original});
  else
    truncated_ = true;
}

void ExecutionWatch::Look(uint32_t linear) {
  Started(linear);
  if (end_.Finished()) {
    engine_.Stop();
    return;
  }
  if (!segment_.Contains(linear) && !Enter(linear))
    return;
  // With a limit of 3, three instructions pass and the look at the fourth ends the run with three
  // counted.
  if (instructions_ == setup_.instructionLimit) {
    // A halt at the bound is still a halt: the engine would stop on it.
    if (IsHalt(linear)) {
      end_.Finish(InvocationEnd::Fault, "HLT at " + AddressText(engine_.InCodeSegment(linear)));
      return;
    }
    end_.Finish(InvocationEnd::Limit, std::to_string(instructions_) +
                                          " instructions ran without a return; next at " +
                                          AddressText(engine_.InCodeSegment(linear)));
    return;
  }
  ++instructions_;
}

bool ExecutionWatch::Enter(uint32_t linear) {
  segment_ = code_.Find(linear);
  const RealModeAddress here = engine_.InCodeSegment(linear);
  if (linear == CallerStub::kReturnPoint.Linear()) {
    // Only an IRET (or an equivalent that takes the whole frame) leaves the
    // stack where the caller's INT found it.
    const RealModeAddress stack = engine_.StackAddress();
    if (stack == CallerStub::kStackTop) {
      end_.Finish(InvocationEnd::Return, "IRET back to the caller at " + AddressText(here));
    } else {
      end_.Finish(InvocationEnd::Fault,
                  "came to the caller's return point " + AddressText(here) + " with SS:SP " +
                      AddressText(stack) + ", not the caller's " +
                      AddressText(CallerStub::kStackTop) + ": no return from the interrupt");
    }
    return false;
  }
  const bool placed = segment_.range != CodeMap::kNoRange;
  // Compared by range, not by segment: if a copy at [0, 100) is cut by an earlier range at [40,
  // 60), a jump from 10 to 70 changes the segment but not the owner, so it adds no step.
  const bool arrived = segment_.range != lastRange_;
  lastRange_ = segment_.range;
  if (linear == setup_.original.Linear()) {
    if (arrived)
      Step(here, true);
    // Handled ahead of the general check below, which would report the same address as a fault.
    if (!placed) {
      end_.Finish(InvocationEnd::Original, "reached the original vector " + AddressText(here) +
                                               ", where no code was placed");
      return false;
    }
  } else if (arrived && std::binary_search(sortedEntries_.begin(), sortedEntries_.end(), linear)) {
    Step(here, false);
  }
  if (!placed) {
    end_.Finish(InvocationEnd::Fault,
                "execution reached " + AddressText(here) + ", where no code was placed");
    return false;
  }
  return true;
}

bool ExecutionWatch::EndOnHalt() {
  if (!AnyStarted() || !IsHalt(Last()))
    return false;
  // Look counted the HLT before it executed, so it is taken off again.
  --instructions_;
  end_.Finish(InvocationEnd::Fault, "HLT at " + AddressText(engine_.InCodeSegment(Last())));
  return true;
}

} // namespace sim
