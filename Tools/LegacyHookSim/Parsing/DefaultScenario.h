// The scenario the tool runs when no file is given: the as-built machine
// with a few records that show installing, refusing and chaining.
#pragma once

#include <string>

#include "Tools/LegacyHookSim/Parsing/Scenario.h"

namespace lhs {

// The default as a scenario file would write it.
std::string DefaultScenarioText();
Scenario DefaultScenario();

} // namespace lhs
