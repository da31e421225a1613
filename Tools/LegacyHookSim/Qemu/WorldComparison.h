// --compare: the scenario in both worlds, the simulator's report held to
// the firmware's and every difference printed.
#pragma once

#include <ostream>

#include "Tools/LegacyHookSim/CommandLine.h"
#include "Tools/LegacyHookSim/Parsing/Scenario.h"

namespace lhs {

// With --json one object {simulator, firmware, differences}; otherwise one
// line per difference and a last line saying how many. Returns whether the
// reports agree.
bool CompareWorlds(const Scenario &scenario, const CommandLine &line, std::ostream &out);

} // namespace lhs
