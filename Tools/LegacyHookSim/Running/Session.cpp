/*
 * Runs one scenario from machine to finished report. The tally, the optional trace spill, the call
 * recorder and the optional waveform are attached before the driver starts, so that they see its
 * first access. The driver's part of the report is gathered before the invocations and the idle
 * run on the same machine; the session-wide parts follow once everything has run.
 */
#include "Tools/LegacyHookSim/Running/Session.h"

#include <optional>

#include "Simulator/Waveform/LineWaveform.h"
#include "Tools/LegacyHookSim/Reporting/AccessTally.h"
#include "Tools/LegacyHookSim/Reporting/Renderers.h"
#include "Tools/LegacyHookSim/Reporting/ReportGatherer.h"
#include "Tools/LegacyHookSim/Reporting/TraceSpill.h"
#include "Tools/LegacyHookSim/Reporting/TraceWriter.h"
#include "Tools/LegacyHookSim/Running/CallRecorder.h"
#include "Tools/LegacyHookSim/Running/Invocations.h"
#include "Tools/LegacyHookSim/Running/ScenarioMachine.h"
#include "Tools/LegacyHookSim/Running/ScenarioRunner.h"

namespace lhs {

std::string Dump(const Json &json) {
  // Indents by two spaces and leaves non-ASCII characters unescaped.
  return json.dump(2, ' ', false, Json::error_handler_t::replace);
}

void RunSession(const Scenario &scenario, const CommandLine &line, std::ostream &report,
                const SessionOutputs &outputs) {
  ScenarioMachine machine(scenario);
  // The bus accesses are counted and spilled as they happen, not kept.
  sim::AccessTrace &bus = machine.Devices().trace;
  bus.KeepEntries(false);
  const AccessTally tally(bus, machine.Pci().ConfigBase());
  std::optional<TraceSpill> spill;
  // Created under the same condition as the WriteTrace call at the end, which dereferences it.
  if (outputs.trace != nullptr)
    spill.emplace(bus);
  CallRecorder recorder(machine.Machine().Firmware(), machine.Machine().LegacyBios(), bus,
                        machine.Machine().Memory().DriverAccesses());
  // Declared after the machine, so it is destroyed before the devices it was given.
  std::optional<sim::LineWaveform> waveform;
  if (outputs.vcd != nullptr) {
    sim::PlatformDevices &devices = machine.Devices();
    waveform.emplace(*outputs.vcd, devices.clock, devices.uart, devices.ports, devices.mmio,
                     sim::WaveformOptions{!line.vcdOneBit, machine.Pci().ConfigBase()});
  }

  const RunResult run = RunScenario(machine, scenario);
  Report gathered = GatherDriverReport(machine, scenario, run, recorder);
  gathered.invocations = RunInvocations(machine, scenario, run, line);
  gathered.idle = RunIdle(machine, scenario, run, line);
  // The waveform is closed only after the idle, so that line activity from the invocations and the
  // idle is included.
  if (waveform)
    waveform->Finish();
  GatherSessionParts(gathered, machine, tally);
  if (line.json)
    report << Dump(RenderJson(gathered)) << "\n";
  else
    RenderText(gathered, report);
  if (outputs.trace != nullptr)
    WriteTrace(machine, recorder, CallText(machine, run), *spill, *outputs.trace);
}

} // namespace lhs
