/*
 * Tries a non-blocking flock on one file per processor in this process's affinity mask and keeps
 * the first descriptor that gets it; when none does, processor_ stays -1 and the caller sees no
 * exception.
 */
#include "Tools/LegacyHookSim/Qemu/HostProcessorClaim.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace lhs {
namespace {

namespace fs = std::filesystem;

std::vector<int> AllowedProcessors() {
  std::vector<int> allowed;
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0)
    return allowed;
  for (int processor = 0; processor < CPU_SETSIZE; ++processor)
    if (CPU_ISSET(processor, &set))
      allowed.push_back(processor);
  return allowed;
}

// A lock file is opened for appending and never written: a file put in its
// place, or a link, is neither truncated nor followed.
tools::Descriptor LockedIfFree(const fs::path &file) {
  // The lock belongs to this open file, so O_CLOEXEC keeps a program started later from holding it
  // beyond the claim.
  tools::Descriptor lock(
      open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (lock.Get() < 0 || flock(lock.Get(), LOCK_EX | LOCK_NB) != 0)
    return tools::Descriptor();
  return lock;
}

} // namespace

HostProcessorClaim::HostProcessorClaim() {
  const std::vector<int> allowed = AllowedProcessors();
  std::error_code error;
  const fs::path folder = fs::temp_directory_path(error) / "lih-qemu-processors";
  // Tested here because create_directories clears error when it succeeds.
  if (allowed.empty() || error)
    return;
  fs::create_directories(folder, error);
  if (error)
    return;
  const int current = sched_getcpu();
  size_t first = 0;
  while (first < allowed.size() && allowed[first] != current)
    ++first;
  for (size_t step = 0; step < allowed.size(); ++step) {
    // With 2, 3 and 6 allowed and 3 current, first is 1 and the order is 3, 6, 2. If current is
    // not in the list, first equals size() and wraps to 0.
    const int processor = allowed[(first + step) % allowed.size()];
    tools::Descriptor lock = LockedIfFree(folder / std::to_string(processor));
    if (lock.Get() >= 0) {
      lock_ = std::move(lock);
      processor_ = processor;
      return;
    }
  }
}

} // namespace lhs
