// legacy-hook-sim: the driver's real start-up on a machine a scenario file
// describes. Everything a scenario says is validated before the driver
// runs: the driver is freestanding code without exceptions, so nothing may
// go wrong once it is entered.
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Tools/LegacyHookSim/BadInput.h"
#include "Tools/LegacyHookSim/CommandLine.h"
#include "Tools/LegacyHookSim/Parsing/DefaultScenario.h"
#include "Tools/LegacyHookSim/Parsing/ScenarioParser.h"
#include "Tools/LegacyHookSim/Qemu/FirmwareRun.h"
#include "Tools/LegacyHookSim/Qemu/QemuRefusals.h"
#include "Tools/LegacyHookSim/Qemu/WorldComparison.h"
#include "Tools/LegacyHookSim/Running/Invocations.h"
#include "Tools/LegacyHookSim/Running/Session.h"
#include "Tools/LegacyHookSim/Running/Settings.h"
#include "Tools/ToolSupport/OutputFiles.h"

namespace {

constexpr int kRan = 0;
constexpr int kInternalError = 1;
constexpr int kBadInput = 2;
constexpr int kWorldsDiffer = 3;

int Fail(int status, const std::string &kind, const std::string &message, bool json) {
  std::cerr << "legacy-hook-sim: " << message << "\n";
  if (json)
    std::cout << lhs::Dump({{"error", {{"kind", kind}, {"message", message}}}}) << "\n";
  return status;
}

// An output that could not be written whole: the run happened, but its
// result is lost, so the exit status must not say it ran.
void CheckWritten(std::ostream &out, const std::string &what) {
  out.flush();
  if (!out)
    throw toolfile::WriteFailed(what + ": write failed");
}

// The files the run reads besides its command line: the scenario and the
// handler images its records name. No output may name one of them.
std::vector<toolfile::NamedFile> Inputs(const lhs::CommandLine &line,
                                        const lhs::Scenario &scenario) {
  std::vector<toolfile::NamedFile> inputs;
  if (line.scenario)
    inputs.push_back({"the scenario file", *line.scenario});
  for (size_t i = 0; i < scenario.records.size(); ++i) {
    if (!scenario.records[i].imageFile.empty())
      inputs.push_back(
          {"records[" + std::to_string(i) + "].imageFile", scenario.records[i].imageFile});
  }
  return inputs;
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
  try {
    if (line.world != lhs::World::Simulator)
      lhs::RefuseWhatFirmwareCannotExpress(scenario, line);
    lhs::ApplySettings(scenario);
  } catch (const lhs::BadInput &refusal) {
    // The setter's refusal names the key; the file is named here, as by
    // every other refusal of a scenario file.
    if (line.scenario)
      throw lhs::BadInput(*line.scenario + ": " + refusal.what());
    throw;
  }
  if (line.world == lhs::World::Firmware) {
    std::cout << lhs::Dump(lhs::RunFirmware(scenario, line)) << "\n";
    return kRan;
  }
  if (line.world == lhs::World::Both)
    return lhs::CompareWorlds(scenario, line, std::cout) ? kRan : kWorldsDiffer;
  // Outputs are created only once every input is read and checked, as
  // temporaries that replace their names when the run has written them whole.
  std::vector<toolfile::NamedFile> outputs;
  if (line.trace)
    outputs.push_back({"--trace", *line.trace});
  if (line.vcd)
    outputs.push_back({"--vcd", *line.vcd});
  const std::vector<toolfile::NamedFile> inputs = Inputs(line, scenario);
  toolfile::OutputFiles files(inputs, outputs);
  lhs::SessionOutputs session;
  if (line.trace)
    session.trace = &files.Stream(0);
  if (line.vcd)
    session.vcd = &files.Stream(outputs.size() - 1);
  // The report waits for the outputs: a run whose trace or waveform is lost
  // prints its failure (with --json as the one error object), not a report.
  std::ostringstream report;
  lhs::RunSession(scenario, line, report, session);
  files.Commit();
  std::cout << report.str();
  return kRan;
}

} // namespace

int main(int argc, char **argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  bool json = false;
  try {
    const lhs::CommandLine line = lhs::ParseCommandLine(arguments);
    json = line.json;
    const int status = Run(line);
    CheckWritten(std::cout, "standard output");
    return status;
  } catch (const lhs::BadInput &error) {
    return Fail(kBadInput, "badInput", error.what(), json);
  } catch (const toolfile::OutputRefused &error) {
    return Fail(kBadInput, "badInput", error.what(), json);
  } catch (const toolfile::WriteFailed &error) {
    return Fail(kInternalError, "writeFailed", error.what(), json);
  } catch (const std::exception &error) {
    return Fail(kInternalError, "internal", std::string("internal error: ") + error.what(), json);
  } catch (...) {
    return Fail(kInternalError, "internal", "internal error", json);
  }
}
