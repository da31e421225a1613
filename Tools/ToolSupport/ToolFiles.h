// A tool's input file, read whole, and its output file, written whole or
// not at all.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace toolfile {

// Raised when the output cannot or may not be written; the text names the
// path and the reason in one line.
class OutputError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The bytes of a regular file. A directory, a device or a missing file is
// refused (Refusal) before anything is read, since a stream opens a
// directory without complaint and fails only on the first read.
std::vector<uint8_t> ReadRegularFile(const std::string &path);

// Replaces `path` with `bytes`. An existing `path` that is not a regular
// file (a device node, a directory, a symbolic link) is refused. The bytes go
// first into a file created exclusively under a fresh name in the same
// directory, so no existing file (an input among them) and no link planted
// there is written through; that file is then renamed over `path`.
void WriteFileReplacing(const std::string &path, std::span<const uint8_t> bytes);

} // namespace toolfile
