// Puts a scenario's settings in place of the as-built ones. The host's
// setter decides what the settings can take, by the rules the firmware
// build checks at compile time; its refusal becomes bad input naming the key.
#pragma once

#include "Tools/LegacyHookSim/Parsing/Scenario.h"

namespace lhs {

void ApplySettings(const Scenario &scenario);

} // namespace lhs
