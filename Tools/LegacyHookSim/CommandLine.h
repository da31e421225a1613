// legacy-hook-sim [SCENARIO.json] [--json] [--trace FILE] [--vcd FILE [--vcd-1bit]]
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lhs {

struct CommandLine {
  std::optional<std::string> scenario;
  bool json = false;
  std::optional<std::string> trace;
  std::optional<std::string> vcd;
  bool vcdOneBit = false; // the waveform's 1-bit signals alone
  bool help = false;
  bool showDefault = false;
};

// Refuses unknown options and a second scenario with BadInput.
CommandLine ParseCommandLine(const std::vector<std::string> &arguments);
extern const char *const kUsage;

} // namespace lhs
