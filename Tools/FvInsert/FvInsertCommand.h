// The fv-insert command: its arguments, its inputs read under their size
// limits and the one output it writes.
#pragma once

#include <span>
#include <string_view>

#include "ToolOutcome.h"

namespace fv {

// A write that failed after every check passed: no output was replaced.
inline constexpr int kExitWriteFailed = 1;

// fv-insert IN.fd FILE.ffs... -o OUT.fd [--volume GUID]
// fv-insert --list IN.fd
// fv-insert --help
toolfile::Outcome RunCommand(std::span<const std::string_view> arguments);

} // namespace fv
