// An open file descriptor that closes when it goes; it moves, never copies.
#pragma once

#include <unistd.h>

#include <utility>

namespace tools {

class Descriptor {
public:
  Descriptor() = default; // holds none
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor &operator=(Descriptor &&other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Descriptor() {
    if (fd_ >= 0)
      close(fd_);
  }
  int Get() const { return fd_; }

private:
  int fd_ = -1;
};

} // namespace tools
