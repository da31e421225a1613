// One QEMU process: started from an argument vector (never through a
// shell, so no text of a scenario can become a command), its machine
// protocol monitor on its standard input and output (`-qmp stdio`, which
// the arguments must include) and its error output in a file. Human
// monitor commands reach it through the protocol while it runs; it is
// waited for up to a deadline, and killed if it is still running when the
// object goes. The machine it runs has one processor, and the process and
// all its threads run on the host processor it claimed, when it got one.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "Tools/LegacyHookSim/Qemu/HostProcessorClaim.h"
#include "Tools/ToolSupport/Descriptor.h"

namespace lhs {

struct ProcessEnd {
  bool timedOut = false;
  int status = -1; // the exit status, or 128 + the signal that ended it
};

class QemuProcess {
public:
  using Deadline = std::chrono::steady_clock::time_point;

  QemuProcess(const std::vector<std::string> &arguments, const std::string &outputFile);
  QemuProcess(const QemuProcess &) = delete;
  QemuProcess &operator=(const QemuProcess &) = delete;
  ~QemuProcess();

  // Runs one human monitor command and returns once QEMU has carried it
  // out; throws when QEMU refuses it, prints anything (an error), ends or
  // does not answer by the deadline.
  void Human(const std::string &command, Deadline deadline);
  bool Running();
  ProcessEnd Wait(Deadline deadline);

private:
  // The next protocol message that is not an event.
  std::string Reply(Deadline deadline);
  void Send(const std::string &message);
  void Drain();

  HostProcessorClaim processor_;
  pid_t pid_ = -1;
  tools::Descriptor toQemu_;
  tools::Descriptor fromQemu_;
  std::string pending_; // what QEMU wrote past the last whole line
  sighandler_t previousPipeAction_ = SIG_DFL;
  bool negotiated_ = false;
  bool ended_ = false;
  int waitStatus_ = 0;
};

} // namespace lhs
