// The idle's look at every instruction, at the cost of a counter and a
// compare while execution stays inside one segment of placed code: counts
// the tick's instructions against the bound and remembers the last one.
// Where execution enters another segment it counts an entry when it came
// to a counted address from elsewhere, and ends the idle where no code
// was placed.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "Simulator/RealMode/CodeMap.h"
#include "Simulator/RealMode/InstructionTrail.h"
#include "Simulator/RealMode/RealModeEngine.h"
#include "Simulator/RealMode/RunEnd.h"

namespace sim {

class IdleWatch final : public InstructionTrail {
public:
  // `loopHalt` is the idle loop's HLT, which ends a tick whatever the count.
  IdleWatch(RealModeEngine &engine, const CodeMap &code, std::vector<uint32_t> entries,
            uint64_t instructionLimit, uint32_t loopHalt, RunEnd &end);

  void StartTick() { instructions_ = 0; }
  // Entries counted, by linear address, with the address execution came to.
  const std::map<uint32_t, std::pair<RealModeAddress, uint64_t>> &Entries() const {
    return entries_;
  }

private:
  static void OnCode(void *engine, uint64_t address, uint32_t size, void *context);
  void Look(uint32_t linear);
  bool Enter(uint32_t linear);

  RealModeEngine &engine_;
  const CodeMap &code_;
  std::vector<uint32_t> counted_; // sorted
  uint64_t instructionLimit_;
  uint32_t loopHalt_;
  RunEnd &end_;
  std::map<uint32_t, std::pair<RealModeAddress, uint64_t>> entries_;
  uint64_t instructions_ = 0;
  CodeMap::Segment segment_{0, 0, CodeMap::kNoRange};
  uint32_t lastRange_ = UINT32_MAX; // none yet, distinct from kNoRange
};

} // namespace sim
