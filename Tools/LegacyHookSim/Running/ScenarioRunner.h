// Runs a scenario on its machine: the producers publish the records meant
// for before the start, the driver's image entry runs as the firmware's
// loader calls it, then the records meant for after are published, each
// installation signalling the driver's notification as on a real boot.
#pragma once

#include <cstdint>
#include <vector>

#include "Simulator/Firmware/Producer.h"
#include "Tools/LegacyHookSim/Running/CallRecorder.h"
#include "Tools/LegacyHookSim/Parsing/Scenario.h"
#include "Tools/LegacyHookSim/Running/ScenarioMachine.h"

namespace lhs {

struct RunResult {
  uint64_t entryStatus = 0;
  std::vector<sim::Producer::RecordId> records; // in scenario order
  std::array<FarPointer, 32> ivtBefore{};
  std::optional<uint64_t> pageZeroBefore;
};

RunResult RunScenario(ScenarioMachine &machine, const Scenario &scenario);

} // namespace lhs
