// One run of a scenario that has passed every check: the machine built
// from it, the driver's start-up and notifications, the report rendered as
// text or JSON and, when asked for, the trace of every call and access.
#pragma once

#include <ostream>
#include <string>

#include "Tools/LegacyHookSim/JsonFields.h"
#include "Tools/LegacyHookSim/Scenario.h"

namespace lhs {

// Serial text is bytes; invalid UTF-8 is replaced rather than refused.
std::string Dump(const Json &json);

// The settings must already be applied (ApplySettings).
void RunSession(const Scenario &scenario, bool json, std::ostream &report, std::ostream *trace);

} // namespace lhs
