// Looks at every instruction before it executes: counts it against the
// bound, notes each installed copy's entry and the original vector as the
// path, and ends the run where the caller's return point, the original
// vector, a halt or memory without placed code is reached.
#pragma once

#include <cstdint>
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
  bool Placed(uint32_t linear) const;
  void Step(RealModeAddress address, bool original);

  RealModeEngine &engine_;
  const InvocationSetup &setup_;
  RunEnd &end_;
  std::vector<PathStep> path_;
  uint64_t instructions_ = 0;
  bool truncated_ = false;
};

} // namespace sim
