#include "Tools/LegacyHookSim/Qemu/QemuProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

extern char **environ;

namespace lhs {
namespace {

using Json = nlohmann::json;
using tools::Descriptor;

// posix_spawn's file actions and their release.
class SpawnActions {
public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  SpawnActions(const SpawnActions &) = delete;
  SpawnActions &operator=(const SpawnActions &) = delete;
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  posix_spawn_file_actions_t *Get() { return &actions_; }

private:
  posix_spawn_file_actions_t actions_;
};

// A pipe whose two ends the child does not keep unless they are made its
// standard input or output.
struct Pipe {
  Pipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
      throw std::runtime_error("no pipe for QEMU's monitor: " + std::string(std::strerror(errno)));
    read = Descriptor(ends[0]);
    write = Descriptor(ends[1]);
  }
  Descriptor read;
  Descriptor write;
};

// Holds this process to `processor` while it lives, so that a process it
// starts meanwhile begins there and every thread that process makes stays
// there; the process's own set returns afterwards. No processor (-1), or a
// set that cannot be read or changed, leaves everything as it was.
class OnProcessor {
public:
  explicit OnProcessor(int processor) {
    if (processor < 0 || sched_getaffinity(0, sizeof previous_, &previous_) != 0)
      return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    held_ = sched_setaffinity(0, sizeof one, &one) == 0;
  }
  OnProcessor(const OnProcessor &) = delete;
  OnProcessor &operator=(const OnProcessor &) = delete;
  ~OnProcessor() {
    if (held_)
      sched_setaffinity(0, sizeof previous_, &previous_);
  }

private:
  cpu_set_t previous_{};
  bool held_ = false;
};

int EndStatus(int waitStatus) {
  if (WIFEXITED(waitStatus))
    return WEXITSTATUS(waitStatus);
  return 128 + WTERMSIG(waitStatus);
}

int MillisecondsTo(QemuProcess::Deadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(std::min<int64_t>(left.count(), 50));
}

} // namespace

QemuProcess::QemuProcess(const std::vector<std::string> &arguments, const std::string &outputFile) {
  const Descriptor output(open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (output.Get() < 0)
    throw std::runtime_error(outputFile + ": cannot be opened for QEMU's output");
  // The child's ends close here once it is started; this process keeps the others.
  Pipe in;
  Pipe out;
  toQemu_ = std::move(in.write);
  fromQemu_ = std::move(out.read);
  SpawnActions actions;
  posix_spawn_file_actions_adddup2(actions.Get(), in.read.Get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(actions.Get(), out.write.Get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(actions.Get(), output.Get(), STDERR_FILENO);

  std::vector<char *> argv;
  for (const std::string &argument : arguments)
    argv.push_back(const_cast<char *>(argument.c_str()));
  argv.push_back(nullptr);
  // The machine has one processor: QEMU runs on the host processor it
  // claimed (HostProcessorClaim.h says why).
  int error = 0;
  {
    const OnProcessor held(processor_.Processor());
    error = posix_spawnp(&pid_, argv[0], actions.Get(), nullptr, argv.data(), environ);
  }
  if (error != 0)
    throw std::runtime_error(arguments[0] + ": cannot be started: " + std::strerror(error));
  // While QEMU runs, a command to it after it went fails instead of
  // raising SIGPIPE; the tool's own output keeps the usual disposition.
  previousPipeAction_ = signal(SIGPIPE, SIG_IGN);
}

QemuProcess::~QemuProcess() {
  if (!ended_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &waitStatus_, 0);
  }
  signal(SIGPIPE, previousPipeAction_);
}

bool QemuProcess::Running() {
  if (ended_)
    return false;
  const pid_t done = waitpid(pid_, &waitStatus_, WNOHANG);
  if (done < 0 && errno != EINTR)
    throw std::runtime_error("lost the QEMU process: " + std::string(std::strerror(errno)));
  ended_ = done == pid_;
  return !ended_;
}

void QemuProcess::Send(const std::string &message) {
  const std::string line = message + "\n";
  size_t sent = 0;
  while (sent < line.size()) {
    const ssize_t wrote = write(toQemu_.Get(), line.data() + sent, line.size() - sent);
    if (wrote < 0 && errno == EINTR)
      continue;
    if (wrote <= 0)
      throw std::runtime_error("QEMU's monitor took no command: " +
                               std::string(std::strerror(errno)));
    sent += static_cast<size_t>(wrote);
  }
}

std::string QemuProcess::Reply(Deadline deadline) {
  while (true) {
    for (size_t end; (end = pending_.find('\n')) != std::string::npos;) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      const Json message = Json::parse(line, nullptr, false);
      if (message.is_discarded())
        throw std::runtime_error("QEMU's monitor wrote what is not a message: " + line);
      if (!message.contains("event"))
        return line;
    }
    if (std::chrono::steady_clock::now() >= deadline)
      throw std::runtime_error("QEMU's monitor did not answer in time");
    pollfd ready{fromQemu_.Get(), POLLIN, 0};
    if (poll(&ready, 1, MillisecondsTo(deadline)) <= 0)
      continue;
    char buffer[4096];
    const ssize_t got = read(fromQemu_.Get(), buffer, sizeof buffer);
    if (got == 0)
      throw std::runtime_error("QEMU ended before its monitor answered");
    if (got > 0)
      pending_.append(buffer, static_cast<size_t>(got));
  }
}

void QemuProcess::Human(const std::string &command, Deadline deadline) {
  if (!negotiated_) {
    Reply(deadline); // the greeting
    Send(R"({"execute": "qmp_capabilities"})");
    Reply(deadline);
    negotiated_ = true;
  }
  Send(Json{{"execute", "human-monitor-command"}, {"arguments", {{"command-line", command}}}}
           .dump());
  const Json reply = Json::parse(Reply(deadline));
  const std::string printed = reply.contains("return") && reply["return"].is_string()
                                  ? reply["return"].get<std::string>()
                                  : reply.dump();
  if (!reply.contains("return") || !printed.empty())
    throw std::runtime_error("QEMU's monitor refused \"" + command + "\": " + printed);
}

void QemuProcess::Drain() {
  char buffer[4096];
  pollfd ready{fromQemu_.Get(), POLLIN, 0};
  while (poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) != 0 &&
         read(fromQemu_.Get(), buffer, sizeof buffer) > 0) {
  }
}

ProcessEnd QemuProcess::Wait(Deadline deadline) {
  while (Running()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &waitStatus_, 0);
      ended_ = true;
      return {true, EndStatus(waitStatus_)};
    }
    // Events QEMU sends meanwhile must not fill the pipe.
    Drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(MillisecondsTo(deadline)));
  }
  return {false, EndStatus(waitStatus_)};
}

} // namespace lhs
