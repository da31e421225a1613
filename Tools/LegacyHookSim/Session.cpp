/*
 * Builds the scenario's machine, runs the driver on it with a recorder attached, and writes the
 * report as JSON or text, then the trace if a stream was given.
 */
#include "Tools/LegacyHookSim/Session.h"

#include "Tools/LegacyHookSim/CallRecorder.h"
#include "Tools/LegacyHookSim/Renderers.h"
#include "Tools/LegacyHookSim/ReportGatherer.h"
#include "Tools/LegacyHookSim/ScenarioMachine.h"
#include "Tools/LegacyHookSim/ScenarioRunner.h"
#include "Tools/LegacyHookSim/TraceWriter.h"

namespace lhs {

std::string Dump(const Json &json) {
  return json.dump(2, ' ', false, Json::error_handler_t::replace);
}

void RunSession(const Scenario &scenario, bool json, std::ostream &report, std::ostream *trace) {
  ScenarioMachine machine(scenario);
  // Must exist before RunScenario, or the start-up calls would go unrecorded.
  CallRecorder recorder(machine.Machine().Firmware(), machine.Machine().LegacyBios(),
                        machine.Devices().trace, machine.Machine().Memory().DriverAccesses());
  const RunResult run = RunScenario(machine, scenario);
  const Report gathered = GatherReport(machine, scenario, run, recorder);
  if (json)
    report << Dump(RenderJson(gathered)) << "\n";
  else
    RenderText(gathered, report);
  // A null stream means no trace; the report has already been written by then.
  if (trace != nullptr)
    WriteTrace(machine, recorder, CallText(machine, run), *trace);
}

} // namespace lhs
