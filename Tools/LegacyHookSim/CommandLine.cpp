#include "Tools/LegacyHookSim/CommandLine.h"

#include "Tools/LegacyHookSim/BadInput.h"

namespace lhs {

const char *const kUsage =
    "usage: legacy-hook-sim [SCENARIO.json] [--json] [--trace FILE] [--vcd FILE [--vcd-1bit]]\n"
    "                       [--invoke N[:REG=VALUE,...]]... [--invoke-limit N] [--idle-ticks N]\n"
    "                       [--qemu | --compare]\n"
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
    "  --vcd FILE          write the serial line, the UART's status and control bits and\n"
    "                      the bus accesses to FILE as a Value Change Dump (1 ns steps)\n"
    "  --vcd-1bit          leave the multi-bit signals out of the dump (txFifo, ioAddress,\n"
    "                      ioData), for readers that take 1-bit signals only\n"
    "  --invoke N[:REG=VALUE,...]\n"
    "                      after the run, execute INT N (below 0x20) in real mode with\n"
    "                      the given registers (ax bx cx dx si di bp ds es flags) and\n"
    "                      report its path through the chain; repeatable, in order\n"
    "  --invoke-limit N    instructions an invocation may run (default 1000000)\n"
    "  --idle-ticks N      after the invocations, idle in real mode with interrupts on\n"
    "                      (STI, HLT) for N timer ticks (1 to 100000), each delivered as\n"
    "                      INT 08h by the 8259, and report what ran; each tick's handler\n"
    "                      runs under the --invoke-limit bound\n"
    "  --qemu              run the scenario in OVMF under QEMU instead and print the\n"
    "                      firmware's JSON report (what OVMF cannot express is refused)\n"
    "  --compare           run both worlds and print every difference between the\n"
    "                      reports' common fields; exit 3 when they differ\n"
    "  --default-scenario  print the built-in default scenario as JSON and stop\n"
    "  --help              print this text and stop\n"
    "\n"
    "Exit status: 0 when the scenario ran (whatever the driver's status), 2 for bad\n"
    "input (missing file, malformed JSON, a key or value the format refuses, with\n"
    "--qemu or --compare a feature OVMF cannot express), 1 for an internal error or an\n"
    "output that could not be written, 3 when --compare found a difference.\n";

CommandLine ParseCommandLine(const std::vector<std::string> &arguments) {
  CommandLine line;
  bool limitGiven = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string &argument = arguments[i];
    // A single-valued option given again would silently replace the first.
    if ((argument == "--trace" && line.trace) || (argument == "--vcd" && line.vcd) ||
        (argument == "--invoke-limit" && limitGiven) ||
        (argument == "--idle-ticks" && line.idleTicks))
      throw BadInput(argument + " given twice");
    if (argument == "--json") {
      line.json = true;
    } else if (argument == "--trace") {
      if (i + 1 == arguments.size())
        throw BadInput("--trace needs a file name");
      line.trace = arguments[++i];
    } else if (argument == "--vcd") {
      if (i + 1 == arguments.size())
        throw BadInput("--vcd needs a file name");
      line.vcd = arguments[++i];
    } else if (argument == "--vcd-1bit") {
      line.vcdOneBit = true;
    } else if (argument == "--invoke" || argument == "--invoke-limit") {
      if (i + 1 == arguments.size())
        throw BadInput(argument + " needs a value");
      if (argument == "--invoke")
        line.invocations.push_back(ParseInvokeRequest(arguments[++i]));
      else
        line.invokeLimit = ParseInvokeLimit(arguments[++i]);
      limitGiven = limitGiven || argument == "--invoke-limit";
    } else if (argument == "--idle-ticks") {
      if (i + 1 == arguments.size())
        throw BadInput("--idle-ticks needs a value");
      line.idleTicks = ParseIdleTicks(arguments[++i]);
    } else if (argument == "--qemu" || argument == "--compare") {
      const World world = argument == "--qemu" ? World::Firmware : World::Both;
      if (line.world != World::Simulator && line.world != world)
        throw BadInput("--qemu and --compare exclude each other");
      line.world = world;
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
  if (line.vcdOneBit && !line.vcd)
    throw BadInput("--vcd-1bit goes with --vcd FILE");
  return line;
}

} // namespace lhs
