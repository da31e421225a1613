#include "OutputFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "DescriptorStream.h"
#include "InputFile.h"

namespace toolfile {
namespace {

namespace fs = std::filesystem;

// Attempts at a fresh name before giving up; a collision needs another
// process picking the same 64-bit suffix.
constexpr int kNameAttempts = 16;

fs::path FolderOf(const fs::path &path) {
  return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// What a name stands for on the disk: a file that exists by its device and
// inode, whatever links or spellings lead to it; a name not yet taken by its
// folder's device and inode and its last part, so that "out", "./out" and
// "link-to-here/out" meet.
struct FileKey {
  dev_t device = 0;
  ino_t inode = 0;
  std::string name; // empty for a file that exists
  friend bool operator==(const FileKey &, const FileKey &) = default;
};

std::optional<FileKey> KeyOf(const std::string &path) {
  struct stat status {};
  if (stat(path.c_str(), &status) == 0)
    return FileKey{status.st_dev, status.st_ino, ""};
  if (errno != ENOENT)
    return std::nullopt;
  const fs::path name(path);
  if (stat(FolderOf(name).c_str(), &status) != 0)
    return std::nullopt; // no folder: creating the temporary refuses it
  return FileKey{status.st_dev, status.st_ino, name.filename().string()};
}

// Only a regular file is replaced: a device or FIFO at the name would lose
// its node, a directory cannot be, and a link there says the user meant
// something else than this name.
void CheckReplaceable(const NamedFile &output) {
  struct stat status {};
  if (lstat(output.path.c_str(), &status) != 0) {
    if (errno == ENOENT)
      return;
    throw OutputRefused("cannot write " + output.path + " (" + std::strerror(errno) + ")");
  }
  if (!S_ISREG(status.st_mode))
    throw OutputRefused(output.role + " " + output.path + " is not a regular file (" +
                        KindName(status.st_mode) + "); it is not replaced");
}

// A descriptor of a file that did not exist before: O_EXCL fails on any
// existing name, a symbolic link included, and O_NOFOLLOW makes sure of it.
int CreateFresh(const fs::path &target, std::string &created) {
  const fs::path folder = FolderOf(target);
  std::random_device entropy;
  std::mt19937_64 pick((static_cast<uint64_t>(entropy()) << 32) ^ entropy() ^ getpid());
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(pick()));
    const fs::path candidate = folder / ("." + target.filename().string() + suffix);
    const int fd =
        open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      created = candidate.string();
      return fd;
    }
    if (errno != EEXIST)
      throw OutputRefused("cannot write " + target.string() + " (" + std::strerror(errno) + ")");
  }
  throw OutputRefused("cannot write " + target.string() + " (no fresh temporary name in " +
                      folder.string() + ")");
}

} // namespace

// One output's temporary, removed when it goes unless it was renamed: also
// when a later output's temporary cannot be made and the constructor throws.
struct OutputFiles::Pending {
  NamedFile file;
  std::string temporary;
  int fd = -1;
  std::unique_ptr<DescriptorStream> stream;
  bool renamed = false;

  ~Pending() {
    if (fd >= 0)
      close(fd);
    if (!renamed && !temporary.empty())
      unlink(temporary.c_str());
  }
};

OutputFiles::OutputFiles(std::span<const NamedFile> inputs, std::span<const NamedFile> outputs) {
  std::vector<std::pair<const NamedFile *, FileKey>> inputKeys;
  for (const NamedFile &input : inputs) {
    if (const auto key = KeyOf(input.path))
      inputKeys.emplace_back(&input, *key);
  }
  std::vector<std::pair<const NamedFile *, FileKey>> outputKeys;
  for (const NamedFile &output : outputs) {
    if (output.path.empty() || output.path.find('\0') != std::string::npos)
      throw OutputRefused(output.role + ": no usable file name");
    // Which file the name stands for is settled first, so that a link to an
    // input is refused as naming that input.
    if (const auto key = KeyOf(output.path)) {
      for (const auto &[input, inputKey] : inputKeys) {
        if (inputKey == *key)
          throw OutputRefused(output.role + " " + output.path + " names " + input->role + " (" +
                              input->path + "); an input is never replaced");
      }
      for (const auto &[other, otherKey] : outputKeys) {
        if (otherKey == *key)
          throw OutputRefused(other->role + " " + other->path + " and " + output.role + " " +
                              output.path + " name one file; each output needs its own");
      }
      outputKeys.emplace_back(&output, *key);
    }
    CheckReplaceable(output);
  }
  for (const NamedFile &output : outputs) {
    pending_.push_back(std::make_unique<Pending>());
    Pending &pending = *pending_.back();
    pending.file = output;
    pending.fd = CreateFresh(fs::path(output.path), pending.temporary);
    pending.stream = std::make_unique<DescriptorStream>(pending.fd);
  }
}

OutputFiles::~OutputFiles() = default;

std::ostream &OutputFiles::Stream(size_t index) {
  return *pending_.at(index)->stream;
}

void OutputFiles::Write(size_t index, std::span<const uint8_t> bytes) {
  Stream(index).write(reinterpret_cast<const char *>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
}

void OutputFiles::Commit() {
  for (const auto &pending : pending_) {
    pending->stream->flush();
    int error = pending->stream->Error();
    if (error == 0 && !*pending->stream)
      error = EIO;
    const int fd = pending->fd;
    pending->fd = -1;
    if (close(fd) != 0 && error == 0)
      error = errno;
    if (error != 0)
      throw WriteFailed("cannot write " + pending->file.path + " (" + std::strerror(error) + ")");
  }
  // rename replaces the directory entry itself: a link that appeared at the
  // name since the check is replaced, never followed. Within one folder it
  // fails only when the folder itself changed under the tool.
  for (const auto &pending : pending_) {
    if (rename(pending->temporary.c_str(), pending->file.path.c_str()) != 0)
      throw WriteFailed("cannot write " + pending->file.path + " (" + std::strerror(errno) + ")");
    pending->renamed = true;
  }
}

} // namespace toolfile
