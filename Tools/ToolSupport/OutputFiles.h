// A tool's outputs, written whole or not at all, never over one of its
// inputs or over each other.
//
// Every output is first a file created exclusively under a fresh name in
// the output's own folder; only when all of them are complete is each
// renamed over its name. So a refusal or a failed write leaves every
// output name as it was, no existing file (an input among them) and no
// link planted beside the output is written through, and a reader never
// sees half a file.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace toolfile {

// A file named on the command line or in an input, with the name the user
// gave it there: "--trace", "-o", "the input image", "records[0].imageFile".
struct NamedFile {
  std::string role;
  std::string path;
};

// An output the rule refuses before anything is written: it names an input
// or another output, it exists and is not a regular file, or its folder
// takes no new file.
class OutputRefused : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Writing an output failed (a full disk, an I/O error): no output name was
// replaced. what() is "cannot write PATH (REASON)".
class WriteFailed : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class OutputFiles {
public:
  // Checks the rule for every output against `inputs` and the other
  // outputs, comparing the files themselves (device and inode, through
  // links and other spellings of a name), and creates each output's
  // temporary. Throws OutputRefused.
  OutputFiles(std::span<const NamedFile> inputs, std::span<const NamedFile> outputs);
  OutputFiles(const OutputFiles &) = delete;
  OutputFiles &operator=(const OutputFiles &) = delete;
  // Removes every temporary not yet renamed.
  ~OutputFiles();

  // Where output `index` (in the order given) is written until Commit.
  std::ostream &Stream(size_t index);
  void Write(size_t index, std::span<const uint8_t> bytes);

  // Completes every temporary, then renames each over its output's name.
  // Throws WriteFailed when one cannot be completed, having replaced none.
  void Commit();

private:
  struct Pending;
  std::vector<std::unique_ptr<Pending>> pending_;
};

} // namespace toolfile
