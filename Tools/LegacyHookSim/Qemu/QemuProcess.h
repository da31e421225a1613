// One QEMU process: started from an argument vector (never through a
// shell, so no text of a scenario can become a command), its standard
// input empty and its output in a file, waited for up to a time limit.
#pragma once

#include <string>
#include <vector>

namespace lhs {

struct ProcessEnd {
  bool timedOut = false;
  int status = -1; // the exit status, or 128 + the signal that ended it
};

ProcessEnd RunProcess(const std::vector<std::string> &arguments, const std::string &outputFile,
                      int timeoutSeconds);

} // namespace lhs
