// The scenario reading of legacy-hook-sim on any bytes: every input is
// either refused as bad input (the tool's exit status 2) or parses, and a
// scenario that parses also runs to its report and trace. Any other
// exception is what the tool reports as an internal error (exit 1), and
// is a finding here, as is every sanitizer report.
#include <sstream>
#include <string_view>

#include "Tools/LegacyHookSim/BadInput.h"
#include "Tools/LegacyHookSim/Parsing/ScenarioParser.h"
#include "Tools/LegacyHookSim/Running/Session.h"
#include "Tools/LegacyHookSim/Running/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  lhs::Scenario scenario;
  try {
    scenario = lhs::ParseScenario(lhs::ParseJsonText(text), "fuzz.json");
    lhs::ApplySettings(scenario);
  } catch (const lhs::BadInput &) {
    return 0;
  }
  std::ostringstream report;
  std::ostringstream trace;
  lhs::CommandLine line;
  line.json = size % 2 == 0;
  lhs::RunSession(scenario, line, report, lhs::SessionOutputs{&trace, nullptr});
  return 0;
}
