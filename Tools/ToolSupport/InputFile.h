// A tool's input file: a regular file, refused by its kind or its size
// before a byte of it is read.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace toolfile {

// An input that is not read. what() is "cannot read PATH (REASON)"; the
// parts stay apart for tools that name the input their own way.
class InputError : public std::runtime_error {
public:
  InputError(std::string path, std::string reason);
  const std::string &Path() const { return path_; }
  const std::string &Reason() const { return reason_; }

private:
  std::string path_;
  std::string reason_;
};

// How large an input may be, and what such a file is, for the refusal:
// {16 << 20, "a driver image"}.
struct SizeLimit {
  uint64_t bytes;
  const char *what;
};

// A driver goes into a firmware volume as one FFS file, whose 24-bit size
// field holds at most 16 MiB: no image the tools take is larger.
inline constexpr SizeLimit kDriverImageLimit{16 << 20, "a driver image"};

// The bytes of the regular file at `path` (a link to one counts as one).
// A directory, FIFO, device or socket is refused by its kind without being
// opened; a file over `limit` by its size without being read. A name that
// holds a NUL is refused, since the system would take the name before it.
std::vector<uint8_t> ReadInputFile(const std::string &path, SizeLimit limit);

// "a directory", "a FIFO", "a character device"...: the kind of a file
// from its stat mode, for refusals.
std::string KindName(unsigned mode);

} // namespace toolfile
