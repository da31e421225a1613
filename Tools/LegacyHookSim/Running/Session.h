// One run of a scenario that has passed every check: the machine built
// from it, the driver's start-up and notifications, the --invoke calls,
// the report rendered as text or JSON and, when asked for, the trace of
// every call and access and the waveform of the serial line.
#pragma once

#include <ostream>
#include <string>

#include "Tools/LegacyHookSim/CommandLine.h"
#include "Tools/LegacyHookSim/Parsing/JsonFields.h"
#include "Tools/LegacyHookSim/Parsing/Scenario.h"

namespace lhs {

// Serial text is bytes; invalid UTF-8 is replaced rather than refused.
std::string Dump(const Json &json);

// Where a session writes besides its report; null for what was not asked for.
struct SessionOutputs {
  std::ostream *trace = nullptr;
  std::ostream *vcd = nullptr;
};

// The settings must already be applied (ApplySettings). `line` says how to
// render the report, which calls to invoke and how to draw the waveform.
void RunSession(const Scenario &scenario, const CommandLine &line, std::ostream &report,
                const SessionOutputs &outputs);

} // namespace lhs
