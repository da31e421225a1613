#include "Simulator/RealMode/ExecutionWatch.h"

#include <algorithm>

#include <unicorn/unicorn.h>

#include "Simulator/RealMode/CallerStub.h"

namespace sim {
namespace {

constexpr uint8_t kHlt = 0xF4;

} // namespace

ExecutionWatch::ExecutionWatch(RealModeEngine &engine, const InvocationSetup &setup, RunEnd &end)
    : engine_(engine), setup_(setup), end_(end) {
  engine_.AddHook(UC_HOOK_CODE, reinterpret_cast<void *>(&ExecutionWatch::OnCode), this);
}

void ExecutionWatch::OnCode(void *, uint64_t address, uint32_t, void *context) {
  static_cast<ExecutionWatch *>(context)->Look(static_cast<uint32_t>(address));
}

std::optional<size_t> ExecutionWatch::RangeOf(uint32_t linear) const {
  for (size_t i = 0; i < setup_.code.size(); ++i) {
    if (setup_.code[i].Contains(linear))
      return i;
  }
  if (CallerStub::kArea.Contains(linear))
    return setup_.code.size();
  return std::nullopt;
}

void ExecutionWatch::Step(RealModeAddress address, bool original) {
  if (path_.size() < kMaxPathSteps)
    path_.push_back({address, original});
  else
    truncated_ = true;
}

void ExecutionWatch::Look(uint32_t linear) {
  if (end_.Finished()) {
    engine_.Stop();
    return;
  }
  // The hook sees the linear address; the offset follows from CS.
  const uint16_t segment = engine_.CodeSegment();
  const RealModeAddress here{segment, static_cast<uint16_t>(linear - uint32_t{segment} * 16)};
  if (linear == CallerStub::kReturnPoint.Linear()) {
    end_.Finish(InvocationEnd::Return, "IRET back to the caller at " + AddressText(here));
    return;
  }
  const std::optional<size_t> range = RangeOf(linear);
  const bool arrived = !range || range != lastRange_;
  lastRange_ = range;
  if (linear == setup_.original.Linear()) {
    if (arrived)
      Step(here, true);
    if (!range) {
      end_.Finish(InvocationEnd::Original, "reached the original vector " + AddressText(here) +
                                               ", where no code was placed");
      return;
    }
  } else if (arrived && std::find(setup_.copyEntries.begin(), setup_.copyEntries.end(), linear) !=
                            setup_.copyEntries.end()) {
    Step(here, false);
  }
  if (!range) {
    end_.Finish(InvocationEnd::Fault,
                "execution reached " + AddressText(here) + ", where no code was placed");
    return;
  }
  if (engine_.ReadMemory(linear, 1)[0] == kHlt) {
    end_.Finish(InvocationEnd::Fault, "HLT at " + AddressText(here));
    return;
  }
  if (instructions_ == setup_.instructionLimit) {
    end_.Finish(InvocationEnd::Limit, std::to_string(instructions_) +
                                          " instructions ran without a return; next at " +
                                          AddressText(here));
    return;
  }
  ++instructions_;
}

} // namespace sim
