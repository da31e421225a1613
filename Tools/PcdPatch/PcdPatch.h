// The pcd-patch command: parses its arguments, patches a copy of the image.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace pcdpatch {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitRefused = 2;

struct Outcome {
  int status = kExitSuccess;
  std::string message; // one line, without the newline
};

// pcd-patch --set NAME=VALUE [--set NAME=VALUE ...] IN.efi -o OUT.efi
// The input file is only read; OUT is written whole, or not at all.
Outcome Run(std::span<const std::string_view> arguments);

} // namespace pcdpatch
