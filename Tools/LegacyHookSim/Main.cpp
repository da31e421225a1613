// legacy-hook-sim: the driver's real start-up on a machine a scenario file
// describes. Everything a scenario says is validated before the driver
// runs: the driver is freestanding code without exceptions, so nothing may
// go wrong once it is entered.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Tools/LegacyHookSim/BadInput.h"
#include "Tools/LegacyHookSim/CommandLine.h"
#include "Tools/LegacyHookSim/Parsing/DefaultScenario.h"
#include "Tools/LegacyHookSim/Parsing/ScenarioParser.h"
#include "Tools/LegacyHookSim/Running/Invocations.h"
#include "Tools/LegacyHookSim/Running/Session.h"
#include "Tools/LegacyHookSim/Running/Settings.h"

namespace {

constexpr int kRan = 0;
constexpr int kInternalError = 1;
constexpr int kBadInput = 2;

int Fail(int status, const std::string &kind, const std::string &message, bool json) {
  std::cerr << "legacy-hook-sim: " << message << "\n";
  if (json)
    std::cout << lhs::Dump({{"error", {{"kind", kind}, {"message", message}}}}) << "\n";
  return status;
}

// An output that could not be written whole: the run happened, but its
// result is lost, so the exit status must not say it ran.
class WriteFailed : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

void CheckWritten(std::ostream &out, const std::string &what) {
  out.flush();
  if (!out)
    throw WriteFailed(what + ": write failed");
}

// Outputs are opened only once every input is read, and one that names the
// scenario file is refused: opening it would replace the input.
std::ofstream OpenOutput(const std::optional<std::string> &path, const std::string &flag,
                         const std::string &what, const std::optional<std::string> &input) {
  std::ofstream out;
  if (!path)
    return out;
  std::error_code error;
  if (input && std::filesystem::exists(*path, error) &&
      std::filesystem::equivalent(*path, *input, error))
    throw lhs::BadInput(flag + " " + *path + " names the scenario file, an input");
  out.open(*path, std::ios::binary);
  if (!out)
    throw lhs::BadInput(*path + ": cannot write " + what + " there");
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
  try {
    lhs::ApplySettings(scenario);
  } catch (const lhs::BadInput &refusal) {
    // The setter's refusal names the key; the file is named here, as by
    // every other refusal of a scenario file.
    if (line.scenario)
      throw lhs::BadInput(*line.scenario + ": " + refusal.what());
    throw;
  }
  std::ofstream trace = OpenOutput(line.trace, "--trace", "the trace", line.scenario);
  std::ofstream vcd = OpenOutput(line.vcd, "--vcd", "the waveform", line.scenario);

  lhs::RunSession(scenario, line, std::cout,
                  lhs::SessionOutputs{line.trace ? &trace : nullptr, line.vcd ? &vcd : nullptr});
  if (line.trace)
    CheckWritten(trace, *line.trace);
  if (line.vcd)
    CheckWritten(vcd, *line.vcd);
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
  } catch (const WriteFailed &error) {
    return Fail(kInternalError, "writeFailed", error.what(), false);
  } catch (const std::exception &error) {
    return Fail(kInternalError, "internal", std::string("internal error: ") + error.what(), json);
  } catch (...) {
    return Fail(kInternalError, "internal", "internal error", json);
  }
}
