// legacy-hook-sim: the driver's real start-up on a machine a scenario file
// describes. Everything a scenario says is validated before the driver
// runs: the driver is freestanding code without exceptions, so nothing may
// go wrong once it is entered.
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "Simulator/Waveform/LineWaveform.h"
#include "Tools/LegacyHookSim/BadInput.h"
#include "Tools/LegacyHookSim/Running/CallRecorder.h"
#include "Tools/LegacyHookSim/CommandLine.h"
#include "Tools/LegacyHookSim/Parsing/DefaultScenario.h"
#include "Tools/LegacyHookSim/Running/Invocations.h"
#include "Tools/LegacyHookSim/Reporting/Renderers.h"
#include "Tools/LegacyHookSim/Reporting/ReportGatherer.h"
#include "Tools/LegacyHookSim/Running/ScenarioMachine.h"
#include "Tools/LegacyHookSim/Parsing/ScenarioParser.h"
#include "Tools/LegacyHookSim/Running/ScenarioRunner.h"
#include "Tools/LegacyHookSim/Reporting/TraceWriter.h"
#include "Tools/LegacyHookSim/Running/Settings.h"

namespace {

constexpr int kRan = 0;
constexpr int kInternalError = 1;
constexpr int kBadInput = 2;

// Serial text is bytes; invalid UTF-8 is replaced rather than refused.
std::string Dump(const lhs::Json &json) {
  return json.dump(2, ' ', false, lhs::Json::error_handler_t::replace);
}

int Fail(int status, const std::string &kind, const std::string &message, bool json) {
  std::cerr << "legacy-hook-sim: " << message << "\n";
  if (json)
    std::cout << Dump({{"error", {{"kind", kind}, {"message", message}}}}) << "\n";
  return status;
}

std::ofstream OpenOutput(const std::optional<std::string> &path, const std::string &what) {
  std::ofstream out;
  if (path) {
    out.open(*path, std::ios::binary);
    if (!out)
      throw lhs::BadInput(*path + ": cannot write " + what + " there");
  }
  return out;
}

int Run(const lhs::CommandLine &line) {
  if (line.help) {
    std::cout << lhs::kUsage;
    return kRan;
  }
  if (line.showDefault) {
    std::cout << lhs::DefaultScenarioText();
    return kRan;
  }
  const lhs::Scenario scenario =
      line.scenario ? lhs::LoadScenarioFile(*line.scenario) : lhs::DefaultScenario();
  lhs::CheckInvocationRoom(scenario, line);
  lhs::ApplySettings(scenario);
  std::ofstream trace = OpenOutput(line.trace, "the trace");
  std::ofstream vcd = OpenOutput(line.vcd, "the waveform");

  lhs::ScenarioMachine machine(scenario);
  // The bus accesses are counted and spilled as they happen, not kept.
  sim::AccessTrace &bus = machine.Devices().trace;
  bus.KeepEntries(false);
  const lhs::AccessTally tally(bus, machine.Pci().ConfigBase());
  std::optional<lhs::TraceSpill> spill;
  if (line.trace)
    spill.emplace(bus);
  lhs::CallRecorder recorder(machine.Machine().Firmware(), machine.Machine().LegacyBios(), bus,
                             machine.Machine().Memory().DriverAccesses());
  std::optional<sim::LineWaveform> waveform;
  if (line.vcd) {
    sim::PlatformDevices &devices = machine.Devices();
    waveform.emplace(vcd, devices.clock, devices.uart, devices.ports, devices.mmio,
                     sim::WaveformOptions{!line.vcdOneBit, machine.Pci().ConfigBase()});
  }
  const lhs::RunResult run = lhs::RunScenario(machine, scenario);
  auto invocations = lhs::RunInvocations(machine, scenario, run, line);
  if (waveform)
    waveform->Finish();
  lhs::Report report = lhs::GatherReport(machine, scenario, run, recorder, tally);
  report.invocations = std::move(invocations);
  if (line.json)
    std::cout << Dump(lhs::RenderJson(report)) << "\n";
  else
    lhs::RenderText(report, std::cout);
  if (line.trace)
    lhs::WriteTrace(machine, recorder, lhs::CallText(machine, run), *spill, trace);
  return kRan;
}

} // namespace

int main(int argc, char **argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  bool json = false;
  try {
    const lhs::CommandLine line = lhs::ParseCommandLine(arguments);
    json = line.json;
    return Run(line);
  } catch (const lhs::BadInput &error) {
    return Fail(kBadInput, "badInput", error.what(), json);
  } catch (const std::exception &error) {
    return Fail(kInternalError, "internal", std::string("internal error: ") + error.what(), json);
  } catch (...) {
    return Fail(kInternalError, "internal", "internal error", json);
  }
}
