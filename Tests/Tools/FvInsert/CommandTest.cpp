// fv-insert as a command: its refusals end in status 2 with one line, write
// nothing and change no input; a failed write ends in status 1 and leaves
// no output behind.
#include <gtest/gtest.h>

#include <filesystem>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include "FlashFixture.h"
#include "FvInsertCommand.h"
#include "ScratchDirectory.h"
#include "Verifier.h"

namespace test {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh flash image and two driver files on disk, and runs the command in the
// test process.
class FvInsertCommand : public ScratchDirectoryTest {
protected:
  void SetUp() override {
    // The base class goes first so that the scratch directory is ready before files are written
    // into it.
    ScratchDirectoryTest::SetUp();
    image_ = WriteFile(MakeFlash(), "in.fd");
    driver_ = WriteFile(DriverFile(kDriverName), "driver.ffs");
    provider_ = WriteFile(DriverFile(kProvider), "provider.ffs");
  }

  toolfile::Outcome Run(const std::vector<std::string> &arguments) {
    const std::vector<std::string_view> views(arguments.begin(), arguments.end());
    return fv::RunCommand(views);
  }

  // Status 2, one line naming `reason`, the directory as before (no
  // output, no temporary) and every input as it was.
  void ExpectRefused(const std::vector<std::string> &arguments, const std::string &reason) {
    // Taken before the run, so inputs and links a test needs must exist before it calls this.
    const auto before = Listing();
    const Bytes image = ReadFile(image_), driver = ReadFile(driver_);
    const auto outcome = Run(arguments);
    EXPECT_EQ(outcome.status, 2) << outcome.message;
    EXPECT_TRUE(outcome.message.starts_with("fv-insert: ")) << outcome.message;
    EXPECT_EQ(outcome.message.find('\n'), std::string::npos) << outcome.message;
    EXPECT_NE(outcome.message.find(reason), std::string::npos) << outcome.message;
    // The listing compares names, so it shows an added or lost file; the two content checks below
    // catch an input overwritten in place.
    EXPECT_EQ(Listing(), before);
    EXPECT_EQ(ReadFile(image_), image);
    EXPECT_EQ(ReadFile(driver_), driver);
  }

  std::string image_, driver_, provider_;
};

TEST_F(FvInsertCommand, WritesAVerifiedImageAndListsIt) {
  const auto outcome = Run({image_, driver_, provider_, "-o", Path("out.fd")});
  ASSERT_EQ(outcome.status, 0) << outcome.message;
  EXPECT_EQ(Listing(), (std::set<std::string>{"in.fd", "driver.ffs", "provider.ffs", "out.fd"}));
  const auto listed = Run({"--list", Path("out.fd")});
  ASSERT_EQ(listed.status, 0) << listed.message;
  EXPECT_NE(listed.message.find("file 7EB6CDE0-EE31-5A2E-A8A1-AABC78D4062F DXE driver"),
            std::string::npos);
  EXPECT_NE(listed.message.find("file BFB5A35D-724E-523D-BB24-F47BD6A1CE95 DXE driver"),
            std::string::npos);
  // The main volume holds the pad file of its extended header and the holder file (2), the PEI
  // volume a pad (1), the DXE volume a pad, the resident driver and the two new files (4), the
  // last volume a pad (1): 8 files in 4 volumes.
  EXPECT_NE(listed.message.find("verified: 4 volumes, 8 files"), std::string::npos)
      << listed.message;
}

TEST_F(FvInsertCommand, OutputNamingAnInputIsRefusedThroughLinks) {
  fs::create_symlink(image_, Path("link-to-in.fd"));
  // A hard link has no target to resolve: only the identity of the file on disk shows that the two
  // names are one file.
  fs::create_hard_link(driver_, Path("hard-driver.ffs"));
  ExpectRefused({image_, driver_, "-o", image_}, "names the input image");
  ExpectRefused({image_, driver_, "-o", dir_.string() + "/./in.fd"}, "names the input image");
  ExpectRefused({image_, driver_, "-o", Path("link-to-in.fd")}, "names the input image");
  ExpectRefused({image_, driver_, "-o", Path("hard-driver.ffs")}, "names the firmware file");
  ExpectRefused({image_, driver_, provider_, "-o", provider_}, "names the firmware file");
}

TEST_F(FvInsertCommand, RefusalsOfContentAndArguments) {
  Bytes broken = DriverFile(kProvider);
  // Byte 16 is the header checksum; one flipped bit leaves the header sum nonzero.
  broken[16] ^= 0x01;
  const auto brokenPath = WriteFile(broken, "broken.ffs");
  const auto out = Path("out.fd");
  ExpectRefused({image_, brokenPath, "-o", out}, "not a valid firmware file");
  ExpectRefused({image_, driver_, driver_, "-o", out}, "is given twice");
  ExpectRefused({driver_, provider_, "-o", out}, "no firmware volume at 0x0");
  ExpectRefused({image_, driver_, "-o", out, "--volume", "12345678-1234-1234-1234-123456789ABC"},
                "no volume 12345678");
  ExpectRefused({image_, "-o", out}, "no firmware file");
  ExpectRefused({image_, driver_}, "no output image");
  ExpectRefused({image_, dir_.string(), "-o", out}, "not a regular file");
  ExpectRefused({image_, Path("missing.ffs"), "-o", out}, "cannot read");
  ExpectRefused({"--list", brokenPath}, "no firmware volume");
}

TEST_F(FvInsertCommand, InputsAreRefusedBySizeBeforeTheyAreRead) {
  // Sparse: 65 MiB that take no disk, and that the tool must never read.
  const auto huge = Path("huge.fd");
  WriteFile({}, "huge.fd");
  // 65 MiB is 68157440 bytes, one MiB above the limit of 67108864 in the message.
  fs::resize_file(huge, 65ull << 20);
  ExpectRefused({huge, driver_, "-o", Path("out.fd")},
                "more than a flash image holds (at most 67108864)");
  const auto bigFile = Path("big.ffs");
  WriteFile({}, "big.ffs");
  // 17 MiB is 17825792 bytes, more than a 24-bit file size can express (16777215).
  fs::resize_file(bigFile, 17ull << 20);
  ExpectRefused({image_, bigFile, "-o", Path("out.fd")}, "more than a firmware file holds");
}

// The process may write no file past a few KiB: the output's write fails
// (EFBIG) once every check has passed.
TEST_F(FvInsertCommand, FailedWriteIsStatusOneAndLeavesNoOutput) {
  const auto before = Listing();
  struct rlimit saved {};
  getrlimit(RLIMIT_FSIZE, &saved);
  // By default SIGXFSZ ends the process; ignored, it lets the write return EFBIG to the command.
  const auto previous = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit drops, as a lowered hard limit could not be raised again without
  // privilege. The output is 0x21000 bytes, far past 4096.
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  const auto outcome = Run({image_, driver_, "-o", Path("out.fd")});
  // Both settings hold for the whole process, so they are restored before the checks, which may
  // themselves write, and before later tests.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);
  EXPECT_EQ(outcome.status, 1) << outcome.message;
  EXPECT_NE(outcome.message.find("cannot write " + Path("out.fd")), std::string::npos)
      << outcome.message;
  EXPECT_EQ(Listing(), before);
}

} // namespace
} // namespace test
