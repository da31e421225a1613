// How an image tool ends: status 0 with its message, or status 2 with one
// line that names the tool and the reason. Nothing escapes as an abort.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace toolfile {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitRefused = 2;

struct Outcome {
  int status = kExitSuccess;
  std::string message; // on success for stdout (may be empty), else one line for stderr
};

// A refusal: becomes status 2 with this text.
struct Refusal {
  std::string message;
};

// Runs `command` (returning an Outcome); a Refusal, and whatever else fails
// (the file system, memory), becomes status 2 with "TOOL: reason".
template <class Command> Outcome RunRefusing(std::string_view tool, Command &&command) {
  const std::string prefix = std::string(tool) + ": ";
  try {
    return std::forward<Command>(command)();
  } catch (const Refusal &refusal) {
    return {kExitRefused, prefix + refusal.message};
  } catch (const std::exception &error) {
    return {kExitRefused, prefix + error.what()};
  }
}

} // namespace toolfile
