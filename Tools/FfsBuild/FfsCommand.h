// The ffs-build command: its arguments, the checks of its input image and
// the two files it writes.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace fvfile {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitRefused = 2;

struct Outcome {
  int status = kExitSuccess;
  std::string message; // for stdout on success (may be empty), else one line for stderr
};

// ffs-build --file-guid GUID [--depex-push GUID]... --pe32 IMAGE.efi
//           [--name NAME] --depex-out OUT.depex --ffs-out OUT.ffs
// ffs-build --help
Outcome RunCommand(std::span<const std::string_view> arguments);

} // namespace fvfile
