// Looks at every instruction before it executes, at the cost of a counter
// and a compare while execution stays inside one segment of placed code:
// counts it against the bound and remembers where it is, for the
// vectoring to tell an INT from an exception. Only where execution enters
// another segment does it look further: it notes each installed copy's
// entry and the original vector as the path when execution comes to it
// from elsewhere (a jump back to the entry from inside the same copy is a
// loop, not a new step), and ends the run where the caller's return point,
// the original vector or memory without placed code is reached. A halt is
// the engine's own stop, which Invoke reads back through HaltedAt.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Simulator/RealMode/CodeMap.h"
#include "Simulator/RealMode/InstructionTrail.h"
#include "Simulator/RealMode/Invocation.h"
#include "Simulator/RealMode/RealModeEngine.h"
#include "Simulator/RealMode/RunEnd.h"

namespace sim {

class ExecutionWatch final : public InstructionTrail {
public:
  // `code` maps setup.code and, after it, the caller stub's own bytes.
  ExecutionWatch(RealModeEngine &engine, const InvocationSetup &setup, const CodeMap &code,
                 RunEnd &end);

  const std::vector<PathStep> &Path() const { return path_; }
  uint64_t Instructions() const { return instructions_; }
  bool Truncated() const { return truncated_; }
  // After the engine stopped on its own: when the last instruction was a
  // HLT, ends the run there (a halt executes no further, so it is not
  // counted) and returns true.
  bool EndOnHalt();

private:
  static constexpr uint32_t kNone = UINT32_MAX;

  static void OnCode(void *engine, uint64_t address, uint32_t size, void *context);
  void Look(uint32_t linear);
  // Execution entered another segment; false when the run ends there.
  bool Enter(uint32_t linear);
  bool IsHalt(uint32_t linear);
  void Step(RealModeAddress address, bool original);

  RealModeEngine &engine_;
  const InvocationSetup &setup_;
  const CodeMap &code_;
  RunEnd &end_;
  std::vector<uint32_t> sortedEntries_;
  std::vector<PathStep> path_;
  uint64_t instructions_ = 0;
  bool truncated_ = false;
  CodeMap::Segment segment_{0, 0, CodeMap::kNoRange}; // empty: the first instruction enters
  uint32_t lastRange_ = kNone;                        // none yet, distinct from kNoRange
};

} // namespace sim
