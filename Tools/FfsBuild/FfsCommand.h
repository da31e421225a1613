// The ffs-build command: its arguments, the checks of its input image and
// the two files it writes.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "ToolOutcome.h"

namespace fvfile {

using toolfile::kExitRefused;
using toolfile::kExitSuccess;
using toolfile::Outcome;

// ffs-build --file-guid GUID [--depex-push GUID]... --pe32 IMAGE.efi
//           [--name NAME] --depex-out OUT.depex --ffs-out OUT.ffs
// ffs-build --help
Outcome RunCommand(std::span<const std::string_view> arguments);

} // namespace fvfile
