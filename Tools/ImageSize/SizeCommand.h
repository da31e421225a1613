// The image-size command: the size report of each PE32+ image named, in
// order, until one is refused.
#pragma once

#include <ostream>
#include <span>
#include <string_view>

#include "ToolOutcome.h"

namespace imagesize {

// image-size IMAGE.efi...
// Each report goes to `reports` as soon as its image is read; a refusal
// (status 2, one line) ends the run at that image.
toolfile::Outcome RunCommand(std::span<const std::string_view> arguments, std::ostream &reports);

} // namespace imagesize
