// Looks at every instruction before it executes: counts it against the
// bound, notes each installed copy's entry and the original vector as the
// path when execution comes to it from elsewhere (a jump back to the entry
// from inside the same copy is a loop, not a new step), and ends the run
// where the caller's return point, the original vector, a halt or memory
// without placed code is reached.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Simulator/RealMode/Invocation.h"
#include "Simulator/RealMode/RealModeEngine.h"
#include "Simulator/RealMode/RunEnd.h"

namespace sim {

class ExecutionWatch {
public:
  ExecutionWatch(RealModeEngine &engine, const InvocationSetup &setup, RunEnd &end);

  const std::vector<PathStep> &Path() const { return path_; }
  uint64_t Instructions() const { return instructions_; }
  bool Truncated() const { return truncated_; }

private:
  static void OnCode(void *engine, uint64_t address, uint32_t size, void *context);
  void Look(uint32_t linear);
  // Which placed range holds the address: an index into the setup's code,
  // its size for the caller's area, nullopt for none.
  std::optional<size_t> RangeOf(uint32_t linear) const;
  void Step(RealModeAddress address, bool original);

  RealModeEngine &engine_;
  const InvocationSetup &setup_;
  RunEnd &end_;
  std::vector<PathStep> path_;
  uint64_t instructions_ = 0;
  bool truncated_ = false;
  std::optional<size_t> lastRange_;
};

} // namespace sim
