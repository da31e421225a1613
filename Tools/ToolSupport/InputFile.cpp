#include "InputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Descriptor.h"

namespace toolfile {
namespace {

[[noreturn]] void Refuse(const std::string &path, const std::string &reason) {
  throw InputError(path, reason);
}

void CheckKind(const std::string &path, const struct stat &status) {
  if (!S_ISREG(status.st_mode))
    Refuse(path, KindName(status.st_mode) + ", not a regular file");
}

void CheckSize(const std::string &path, uint64_t size, SizeLimit limit) {
  if (size > limit.bytes) {
    Refuse(path, std::to_string(size) + " bytes, more than " + limit.what + " holds (at most " +
                     std::to_string(limit.bytes) + ")");
  }
}

// The name with each NUL shown as \0, as it cannot be printed itself.
std::string Printable(const std::string &path) {
  std::string shown;
  for (char c : path)
    shown += c == '\0' ? std::string("\\0") : std::string(1, c);
  return shown;
}

} // namespace

InputError::InputError(std::string path, std::string reason)
    : std::runtime_error("cannot read " + path + " (" + reason + ")"), path_(std::move(path)),
      reason_(std::move(reason)) {}

std::string KindName(unsigned mode) {
  if (S_ISDIR(mode))
    return "a directory";
  if (S_ISFIFO(mode))
    return "a FIFO";
  if (S_ISCHR(mode))
    return "a character device";
  if (S_ISBLK(mode))
    return "a block device";
  if (S_ISSOCK(mode))
    return "a socket";
  if (S_ISLNK(mode))
    return "a symbolic link";
  if (S_ISREG(mode))
    return "a regular file";
  return "a file of unknown kind";
}

std::vector<uint8_t> ReadInputFile(const std::string &path, SizeLimit limit) {
  if (path.find('\0') != std::string::npos)
    Refuse(Printable(path), "a file name holds no NUL character");
  struct stat status {};
  if (stat(path.c_str(), &status) != 0)
    Refuse(path, errno == ENOENT ? "no such file" : std::strerror(errno));
  // Opening a FIFO waits for a writer and opening a device may act on it,
  // so the kind is settled first; O_NONBLOCK keeps a FIFO swapped in since
  // then from stopping the tool, and fstat settles the kind again.
  CheckKind(path, status);
  CheckSize(path, static_cast<uint64_t>(status.st_size), limit);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0)
    Refuse(path, errno == ENOENT ? "no such file" : std::strerror(errno));
  const tools::Descriptor file(fd);
  if (fstat(file.Get(), &status) != 0)
    Refuse(path, std::strerror(errno));
  CheckKind(path, status);
  CheckSize(path, static_cast<uint64_t>(status.st_size), limit);

  // One byte past the limit shows a file that grew after fstat.
  std::vector<uint8_t> bytes(static_cast<size_t>(status.st_size) + 1);
  size_t filled = 0;
  while (true) {
    if (filled == bytes.size()) {
      CheckSize(path, filled, limit);
      bytes.resize(std::min<uint64_t>(bytes.size() * 2, limit.bytes + 1));
    }
    const ssize_t got = read(file.Get(), bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      Refuse(path, std::strerror(errno));
    if (got == 0)
      break;
    filled += static_cast<size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

} // namespace toolfile
