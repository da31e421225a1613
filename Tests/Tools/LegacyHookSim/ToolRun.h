// Runs the built legacy-hook-sim as a user would, capturing what it prints
// and how it exits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace test {

struct ToolRun {
  int exitStatus = -1; // as the shell reports it: 128 + signal for a crash
  std::string out;
  std::string err;
  nlohmann::json Json() const; // stdout parsed; fails the test if it is not JSON
};

// With `stdoutTo`, standard output goes to that file and `out` stays empty.
// With `fileSizeLimit`, no file the tool writes may grow past that many
// bytes: its writes fail as on a full disk (EFBIG, SIGXFSZ ignored).
ToolRun RunTool(const std::vector<std::string> &arguments, const std::string &stdoutTo = "",
                uint64_t fileSizeLimit = 0);
std::string Scenario(const std::string &name); // path of scenarios/<name>
// Runs a scenario file (or the default, for an empty name) with --json.
nlohmann::json RunJson(const std::string &name);

} // namespace test
