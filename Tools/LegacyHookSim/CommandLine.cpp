#include "Tools/LegacyHookSim/CommandLine.h"

#include "Tools/LegacyHookSim/BadInput.h"

namespace lhs {

const char *const kUsage =
    "usage: legacy-hook-sim [SCENARIO.json] [--json] [--trace FILE]\n"
    "       legacy-hook-sim --default-scenario | --help\n"
    "\n"
    "Runs the LegacyInterruptHookDxe driver's real start-up on a simulated machine and\n"
    "reports what happened: start-up steps, the serial line, the vector table and its\n"
    "chains, legacy-region blocks, the page-zero entry, UART state and access counts.\n"
    "\n"
    "  SCENARIO.json       the machine, settings, faults and records to run (format in\n"
    "                      docs/scenarios.md); without one, the built-in default scenario\n"
    "  --json              print the report as one JSON object instead of text\n"
    "  --trace FILE        write every call and access of the run to FILE, one per line\n"
    "  --default-scenario  print the built-in default scenario as JSON and stop\n"
    "  --help              print this text and stop\n"
    "\n"
    "Exit status: 0 when the scenario ran (whatever the driver's status), 2 for bad\n"
    "input (missing file, malformed JSON, a key or value the format refuses), 1 for an\n"
    "internal error or an output that could not be written.\n";

CommandLine ParseCommandLine(const std::vector<std::string> &arguments) {
  CommandLine line;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string &argument = arguments[i];
    if (argument == "--json") {
      line.json = true;
    } else if (argument == "--trace") {
      if (i + 1 == arguments.size())
        throw BadInput("--trace needs a file name");
      line.trace = arguments[++i];
    } else if (argument == "--help" || argument == "-h") {
      line.help = true;
    } else if (argument == "--default-scenario") {
      line.showDefault = true;
    } else if (argument.starts_with("-")) {
      throw BadInput("unknown option " + argument + " (see --help)");
    } else if (line.scenario) {
      throw BadInput("one scenario at a time: " + *line.scenario + " and " + argument);
    } else {
      line.scenario = argument;
    }
  }
  return line;
}

} // namespace lhs
