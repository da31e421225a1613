/*
 * Looks at every instruction from a Unicorn code hook, before it executes. Look notes the address,
 * tests it against the cached segment and counts it; only an address outside that segment goes to
 * Enter, which looks up the new one. StartTick resets the count, while the cached segment and the
 * entry counts carry over.
 */
#include "Simulator/RealMode/IdleWatch.h"

#include <algorithm>

#include <unicorn/unicorn.h>

namespace sim {

IdleWatch::IdleWatch(RealModeEngine &engine, const CodeMap &code, std::vector<uint32_t> entries,
                     uint64_t instructionLimit, uint32_t loopHalt, RunEnd &end)
    : engine_(engine), code_(code), counted_(std::move(entries)),
      instructionLimit_(instructionLimit), loopHalt_(loopHalt), end_(end) {
  // Enter searches this list with binary_search, which needs it sorted.
  std::sort(counted_.begin(), counted_.end());
  engine_.AddHook(UC_HOOK_CODE, reinterpret_cast<void *>(&IdleWatch::OnCode), this);
}

void IdleWatch::OnCode(void *, uint64_t address, uint32_t, void *context) {
  static_cast<IdleWatch *>(context)->Look(static_cast<uint32_t>(address));
}

void IdleWatch::Look(uint32_t linear) {
  Started(linear);
  if (end_.Finished()) {
    engine_.Stop();
    return;
  }
  if (!segment_.Contains(linear) && !Enter(linear))
    return;
  // The test precedes the increment: with a limit of 3, three instructions are counted and a
  // fourth ends the run, unless it is the loop's HLT.
  if (instructions_ == instructionLimit_ && linear != loopHalt_) {
    end_.Finish(InvocationEnd::Limit, std::to_string(instructions_) +
                                          " instructions ran without a return to the idle loop; "
                                          "next at " +
                                          AddressText(engine_.InCodeSegment(linear)));
    return;
  }
  ++instructions_;
}

bool IdleWatch::Enter(uint32_t linear) {
  segment_ = code_.Find(linear);
  if (segment_.range == CodeMap::kNoRange) {
    end_.Finish(InvocationEnd::Fault, "execution reached " +
                                          AddressText(engine_.InCodeSegment(linear)) +
                                          ", where no code was placed");
    return false;
  }
  // Moving between segments of one range is no arrival, so a loop back to a counted address from
  // within its own range adds nothing.
  const bool arrived = segment_.range != lastRange_;
  lastRange_ = segment_.range;
  if (arrived && std::binary_search(counted_.begin(), counted_.end(), linear)) {
    // try_emplace keeps the CS:offset of the first arrival; later ones only raise the count.
    auto [entry, added] = entries_.try_emplace(linear, engine_.InCodeSegment(linear), 0);
    ++entry->second.second;
  }
  return true;
}

} // namespace sim
