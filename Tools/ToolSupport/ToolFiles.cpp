#include "ToolFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ToolOutcome.h"

namespace toolfile {
namespace {

namespace fs = std::filesystem;

// Attempts at a fresh name before giving up; a collision needs another
// process picking the same 64-bit suffix.
constexpr int kNameAttempts = 16;

[[noreturn]] void Fail(const std::string &path, const std::string &reason) {
  throw OutputError("cannot write " + path + " (" + reason + ")");
}

void CheckReplaceable(const std::string &path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) {
    if (errno == ENOENT)
      return;
    Fail(path, std::strerror(errno));
  }
  if (!S_ISREG(status.st_mode))
    throw OutputError("output " + path + " exists and is not a regular file; not replaced");
}

// A descriptor of a file that did not exist before: O_EXCL fails on any
// existing name, a symbolic link included, and O_NOFOLLOW makes sure of it.
int CreateFresh(const fs::path &directory, const std::string &base, std::string &created) {
  std::random_device entropy;
  std::mt19937_64 pick((static_cast<uint64_t>(entropy()) << 32) ^ entropy() ^ getpid());
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(pick()));
    const fs::path candidate = directory / ("." + base + suffix);
    const int fd =
        open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      created = candidate.string();
      return fd;
    }
    if (errno != EEXIST)
      Fail(candidate.string(), std::strerror(errno));
  }
  Fail(directory.string(), "no fresh temporary name");
}

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return false;
    bytes = bytes.subspan(static_cast<size_t>(written));
  }
  return true;
}

} // namespace

std::vector<uint8_t> ReadRegularFile(const std::string &path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error))
    throw Refusal{"cannot read " + path + " (not a regular file)"};
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw Refusal{"cannot read " + path};
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  if (in.bad())
    throw Refusal{"cannot read " + path};
  return bytes;
}

void WriteFileReplacing(const std::string &path, std::span<const uint8_t> bytes) {
  CheckReplaceable(path);
  const fs::path target(path);
  const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string temporary;
  const int fd = CreateFresh(directory, target.filename().string(), temporary);
  const bool written = WriteAll(fd, bytes);
  const int writeErrno = errno;
  const bool closed = close(fd) == 0;
  if (!written || !closed) {
    unlink(temporary.c_str());
    Fail(path, std::strerror(written ? errno : writeErrno));
  }
  // rename replaces the directory entry itself: a link that appeared at
  // `path` since the check is replaced, never followed.
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    const int renameErrno = errno;
    unlink(temporary.c_str());
    Fail(path, std::strerror(renameErrno));
  }
}

} // namespace toolfile
