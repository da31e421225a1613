// A full disk without a file system of its own: while a FileSizeLimit is
// alive, no file this process or a child started meanwhile writes may grow
// past the limit; the write that would fails with EFBIG (SIGXFSZ, which
// would kill the writer, is ignored, and children inherit both).
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstdint>

namespace test {

class FileSizeLimit {
public:
  explicit FileSizeLimit(uint64_t bytes) : active_(bytes != 0) {
    if (!active_)
      return;
    getrlimit(RLIMIT_FSIZE, &saved_);
    const rlimit limited{bytes, saved_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limited);
    savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  }
  FileSizeLimit(const FileSizeLimit &) = delete;
  FileSizeLimit &operator=(const FileSizeLimit &) = delete;
  ~FileSizeLimit() {
    if (!active_)
      return;
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, savedHandler_);
  }

private:
  bool active_;
  rlimit saved_{};
  void (*savedHandler_)(int) = SIG_DFL;
};

} // namespace test
