// The size report: each part with the bytes it uses and takes in the file,
// totals that add up to the file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "PeFixture.h"
#include "ScratchDirectory.h"
#include "SizeCommand.h"
#include "SizeReport.h"

namespace test {
namespace {

TEST(ImageSize, ReportsHeadersAndSectionsUsedAndInTheFile) {
  // Headers end after two section entries (0x198) and the first section's
  // data starts at 0x200; each section uses 0x30 of its 0x200 file bytes.
  const pe::Image image(test::MakePeImage());
  EXPECT_EQ(imagesize::Report("Fixture.efi", image), "Fixture.efi: 1536 bytes\n"
                                                     "  part           used  in file\n"
                                                     "  headers         408      512\n"
                                                     "  .text            48      512\n"
                                                     "  .lihpcd          48      512\n"
                                                     "  total           504     1536\n");
}

TEST(ImageSize, CountsBytesPastTheLastSection) {
  auto bytes = test::MakePeImage({.withSettings = false});
  bytes.resize(bytes.size() + 100, 0xCC);
  const auto parts = imagesize::Parts(pe::Image(bytes));
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[1].name, ".text");
  EXPECT_EQ(parts[2].name, "trailing");
  // The settings section's bytes are no one's now: 0x200 of the old file
  // and the 100 appended.
  EXPECT_EQ(parts[2].inFile, 0x200u + 100u);
  uint64_t inFile = 0;
  for (const auto &part : parts)
    inFile += part.inFile;
  EXPECT_EQ(inFile, bytes.size());
}

class ImageSizeCommand : public ScratchDirectoryTest {
protected:
  toolfile::Outcome Run(const std::vector<std::string> &arguments) {
    const std::vector<std::string_view> views(arguments.begin(), arguments.end());
    reports_.str("");
    return imagesize::RunCommand(views, reports_);
  }
  std::ostringstream reports_;
};

// What is no image is refused with one line before it is read: a device
// read whole never ends, a directory cannot be read, a FIFO waits forever.
TEST_F(ImageSizeCommand, RefusesWhatIsNoImageBeforeReadingIt) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  const auto huge = WriteFile({}, "huge.efi");
  std::filesystem::resize_file(huge, uint64_t{1} << 30); // sparse
  const struct {
    std::string path;
    const char *mentions;
  } cases[] = {
      {dir_.string(), "a directory, not a regular file"},
      {"/dev/zero", "a character device, not a regular file"},
      {Path("fifo"), "a FIFO, not a regular file"},
      {Path("missing.efi"), "no such file"},
      {huge, "1073741824 bytes, more than a driver image holds"},
      {WriteFile(std::vector<uint8_t>(64, 'x'), "text.efi"), "not a PE image"},
  };
  const auto good = WriteFile(MakePeImage(), "Good.efi");
  for (const auto &c : cases) {
    const auto outcome = Run({good, c.path});
    EXPECT_EQ(outcome.status, toolfile::kExitRefused) << c.path;
    EXPECT_TRUE(outcome.message.starts_with("image-size: ")) << outcome.message;
    EXPECT_NE(outcome.message.find(c.mentions), std::string::npos) << outcome.message;
    EXPECT_EQ(outcome.message.find('\n'), std::string::npos) << outcome.message;
    EXPECT_TRUE(reports_.str().starts_with("Good.efi: 1536 bytes\n")) << "the image before it";
  }
  EXPECT_EQ(Run({}).status, toolfile::kExitRefused);
}

} // namespace
} // namespace test
