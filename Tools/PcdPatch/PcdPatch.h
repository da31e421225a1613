// The pcd-patch command: parses its arguments, patches a copy of the image.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "ToolOutcome.h"

namespace pcdpatch {

using toolfile::kExitRefused;
using toolfile::kExitSuccess;
using toolfile::Outcome;

// pcd-patch --set NAME=VALUE [--set NAME=VALUE ...] IN.efi -o OUT.efi
// The input file is only read; OUT is written whole, or not at all.
Outcome Run(std::span<const std::string_view> arguments);

} // namespace pcdpatch
