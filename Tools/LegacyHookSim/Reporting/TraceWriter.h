// The run as one ordered list, a line each: boot-service calls and
// notifications, Legacy BIOS calls, the port and MMIO accesses and the
// driver's physical-memory accesses.
#pragma once

#include <ostream>

#include "Tools/LegacyHookSim/Running/CallRecorder.h"
#include "Tools/LegacyHookSim/Reporting/CallText.h"
#include "Tools/LegacyHookSim/Running/ScenarioMachine.h"
#include "Tools/LegacyHookSim/Reporting/TraceSpill.h"

namespace lhs {

// `bus` holds the run's port and MMIO accesses, read back from the first.
void WriteTrace(ScenarioMachine &machine, const CallRecorder &recorder, const CallText &callText,
                TraceSpill &bus, std::ostream &out);

} // namespace lhs
