#include "Tools/LegacyHookSim/Qemu/QemuProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char **environ;

namespace lhs {
namespace {

// Closes the descriptor it holds when it goes.
class Descriptor {
public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
  ~Descriptor() {
    if (fd_ >= 0)
      close(fd_);
  }
  int Get() const { return fd_; }

private:
  int fd_;
};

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

int EndStatus(int waitStatus) {
  if (WIFEXITED(waitStatus))
    return WEXITSTATUS(waitStatus);
  return 128 + WTERMSIG(waitStatus);
}

} // namespace

ProcessEnd RunProcess(const std::vector<std::string> &arguments, const std::string &outputFile,
                      int timeoutSeconds) {
  const Descriptor input(open("/dev/null", O_RDONLY | O_CLOEXEC));
  const Descriptor output(open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (input.Get() < 0 || output.Get() < 0)
    throw std::runtime_error(outputFile + ": cannot be opened for QEMU's output");
  SpawnActions actions;
  posix_spawn_file_actions_adddup2(actions.Get(), input.Get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(actions.Get(), output.Get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(actions.Get(), output.Get(), STDERR_FILENO);

  std::vector<char *> argv;
  for (const std::string &argument : arguments)
    argv.push_back(const_cast<char *>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, argv[0], actions.Get(), nullptr, argv.data(), environ);
  if (error != 0)
    throw std::runtime_error(arguments[0] + ": cannot be started: " + std::strerror(error));

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int waitStatus = 0;
  while (true) {
    const pid_t done = waitpid(pid, &waitStatus, WNOHANG);
    if (done == pid)
      return {false, EndStatus(waitStatus)};
    if (done < 0 && errno != EINTR)
      throw std::runtime_error("lost the QEMU process: " + std::string(std::strerror(errno)));
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &waitStatus, 0);
      return {true, EndStatus(waitStatus)};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

} // namespace lhs
