/*
 * Runs one scenario in the simulator, then in the firmware, and writes out how their reports
 * differ. The simulator's report is captured as text and parsed back, the firmware's arrives as
 * JSON already, and CompareReports takes both. The result is true only when no difference was
 * found, whichever output form was chosen.
 */
#include "Tools/LegacyHookSim/Qemu/WorldComparison.h"

#include <sstream>

#include "Tools/LegacyHookSim/Qemu/FirmwareRun.h"
#include "Tools/LegacyHookSim/Qemu/ReportComparison.h"
#include "Tools/LegacyHookSim/Running/Session.h"

namespace lhs {

bool CompareWorlds(const Scenario &scenario, const CommandLine &line, std::ostream &out) {
  CommandLine simulatorLine = line;
  // Set on a copy: the captured text must parse as JSON even when the caller asked for plain
  // lines.
  simulatorLine.json = true;
  std::ostringstream simulatorText;
  RunSession(scenario, simulatorLine, simulatorText, SessionOutputs{});
  const Json simulator = Json::parse(simulatorText.str());
  const Json firmware = RunFirmware(scenario, line);
  const std::vector<ReportDifference> differences = CompareReports(simulator, firmware);

  if (line.json) {
    Json listed = Json::array();
    for (const ReportDifference &difference : differences) {
      // JSON has no absent value, so an element one report lacks is listed as null.
      listed.push_back({{"path", difference.path},
                        {"simulator", difference.simulator ? *difference.simulator : Json(nullptr)},
                        {"firmware", difference.firmware ? *difference.firmware : Json(nullptr)}});
    }
    out << Dump({{"simulator", simulator}, {"firmware", firmware}, {"differences", listed}})
        << "\n";
  } else {
    for (const ReportDifference &difference : differences)
      out << DifferenceText(difference) << "\n";
    out << (differences.empty() ? std::string("the simulator and the firmware agree")
                                : std::to_string(differences.size()) + " difference" +
                                      (differences.size() == 1 ? "" : "s"))
        << " on the fields both reports carry\n";
  }
  return differences.empty();
}

} // namespace lhs
