// An input is a regular file no larger than the tool takes, refused by its
// kind or size before it is read: a FIFO would stop the tool, a device or
// a huge file would be read until memory runs out.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "InputFile.h"
#include "ScratchDirectory.h"

namespace test {
namespace {

namespace fs = std::filesystem;
using toolfile::InputError;
using toolfile::ReadInputFile;
using toolfile::SizeLimit;

class InputFile : public ScratchDirectoryTest {};

TEST_F(InputFile, ReadsARegularFileOrALinkToOneUpToTheLimit) {
  const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::string file = WriteFile(bytes, "in.bin");
  fs::create_symlink(file, Path("link.bin"));
  EXPECT_EQ(ReadInputFile(file, {8, "a test file"}), bytes);
  EXPECT_EQ(ReadInputFile(Path("link.bin"), {8, "a test file"}), bytes);
  EXPECT_TRUE(ReadInputFile(WriteFile({}, "empty.bin"), {8, "a test file"}).empty());
}

TEST_F(InputFile, IsRefusedByKindOrSizeWithoutBeingRead) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  WriteFile(std::vector<uint8_t>(9), "nine.bin");
  // Sparse: a gigabyte that takes no disk, refused from its size alone.
  WriteFile({}, "huge.bin");
  fs::resize_file(Path("huge.bin"), uint64_t{1} << 30);
  fs::create_symlink(Path("gone.bin"), Path("dangling"));
  const struct {
    std::string path;
    SizeLimit limit;
    const char *reason;
  } cases[] = {
      {dir_.string(), {8, "a test file"}, "a directory, not a regular file"},
      {Path("fifo"), {8, "a test file"}, "a FIFO, not a regular file"},
      {"/dev/zero", {8, "a test file"}, "a character device, not a regular file"},
      {Path("missing.bin"), {8, "a test file"}, "no such file"},
      {Path("dangling"), {8, "a test file"}, "no such file"},
      {Path("nine.bin"), {8, "a test file"}, "9 bytes, more than a test file holds (at most 8)"},
      {Path("huge.bin"), toolfile::kDriverImageLimit,
       "1073741824 bytes, more than a driver image holds (at most 16777216)"},
      // The system would read the file named before the NUL.
      {Path("nine.bin") + std::string(1, '\0') + "x",
       {64, "a test file"},
       "a file name holds no NUL character"},
  };
  for (const auto &c : cases) {
    try {
      ReadInputFile(c.path, c.limit);
      ADD_FAILURE() << c.path << " was read";
    } catch (const InputError &error) {
      EXPECT_EQ(error.Reason(), c.reason) << c.path;
      EXPECT_EQ(std::string(error.what()).rfind("cannot read ", 0), 0u) << error.what();
    }
  }
}

} // namespace
} // namespace test
