// An output stream over a file descriptor the caller owns, which keeps the
// first write error: an ofstream can be opened only by name, and opening a
// temporary again by name could follow whatever was put there since it was
// created.
#pragma once

#include <array>
#include <ostream>
#include <streambuf>

namespace toolfile {

class DescriptorBuffer : public std::streambuf {
public:
  explicit DescriptorBuffer(int fd);
  // The errno of the first write that failed; 0 while all went out.
  int Error() const { return error_; }

protected:
  int_type overflow(int_type c) override;
  int sync() override;

private:
  bool Drain();

  int fd_;
  int error_ = 0;
  std::array<char, 1 << 16> buffer_{};
};

class DescriptorStream : public std::ostream {
public:
  explicit DescriptorStream(int fd) : std::ostream(nullptr), buffer_(fd) { rdbuf(&buffer_); }
  int Error() const { return buffer_.Error(); }

private:
  DescriptorBuffer buffer_;
};

} // namespace toolfile
