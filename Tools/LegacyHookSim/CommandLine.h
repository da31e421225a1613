// legacy-hook-sim [SCENARIO.json] [--json] [--trace FILE] [--vcd FILE [--vcd-1bit]]
//                 [--invoke N[:REG=VALUE,...]]... [--invoke-limit N] [--idle-ticks N]
//                 [--qemu | --compare]
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Tools/LegacyHookSim/Parsing/InvokeOption.h"

namespace lhs {

// Where the scenario runs: on the simulated machine, in OVMF under QEMU, or
// in both, the simulator's report then held to the firmware's.
enum class World { Simulator, Firmware, Both };

struct CommandLine {
  std::optional<std::string> scenario;
  bool json = false;
  std::optional<std::string> trace;
  std::optional<std::string> vcd;
  bool vcdOneBit = false; // the waveform's 1-bit signals alone
  bool help = false;
  bool showDefault = false;
  std::vector<InvokeRequest> invocations; // in command-line order
  uint64_t invokeLimit = kDefaultInvokeLimit;
  std::optional<uint64_t> idleTicks; // after the invocations, idle in real mode this long
  World world = World::Simulator;
};

// Refuses unknown options and a second scenario with BadInput.
CommandLine ParseCommandLine(const std::vector<std::string> &arguments);
extern const char *const kUsage;

} // namespace lhs
