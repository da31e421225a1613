// The ffs-build command as a careless user meets it: what it refuses, with
// one line and status 2, and what it writes from a good image.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "FfsCommand.h"
#include "FfsReader.h"
#include "PeFixture.h"
#include "ScratchDirectory.h"

namespace test {
namespace {

namespace fs = std::filesystem;

// Runs the command inside the test process through RunCommand and judges it by its status, its
// message and the files it leaves in the scratch directory.
class FfsCommand : public test::ScratchDirectoryTest {
protected:
  std::string Write(const std::vector<uint8_t> &bytes, const std::string &name) {
    return WriteFile(bytes, name);
  }
  static std::vector<uint8_t> Read(const std::string &path) { return ReadFile(path); }

  static fvfile::Outcome Run(const std::vector<std::string> &arguments) {
    const std::vector<std::string_view> views(arguments.begin(), arguments.end());
    return fvfile::RunCommand(views);
  }

  // A complete, valid command line for the image at `pe32`. Element 9 is the --depex-out path and
  // element 11 the --ffs-out path; the refusal test replaces them by index, so the order here must
  // stay.
  std::vector<std::string> Build(const std::string &pe32) const {
    return {"--file-guid", kFileGuid,      "--depex-push", kLegacyBios,   "--pe32",
            pe32,          "--name",       "Hook",         "--depex-out", Path("out.depex"),
            "--ffs-out",   Path("out.ffs")};
  }

  static constexpr const char *kFileGuid = "6F1C2B3A-8E4D-4C55-9A77-31D2C0E6B9A4";
  static constexpr const char *kLegacyBios = "DB9A1E3D-45CB-4ABB-853B-E5387FDB2E2D";
};

TEST_F(FfsCommand, WrapsAPe32PlusImage) {
  const auto image = test::MakePeImage();
  const auto outcome = Run(Build(Write(image, "in.efi")));
  ASSERT_EQ(outcome.status, 0) << outcome.message;
  // Read loads the bytes from disk; test::ReadFile, named in full to get past the fixture's own
  // ReadFile, parses them.
  const auto file = test::ReadFile(Read(Path("out.ffs")));
  ASSERT_TRUE(file);
  ASSERT_EQ(file->sections.size(), 3u);
  EXPECT_EQ(file->sections[1].data, image);
  // The expression is also written to a file of its own, which must name the one GUID given with
  // --depex-push.
  EXPECT_EQ(test::ReadPushAndEnd(Read(Path("out.depex"))),
            std::vector<test::Guid>{test::kLegacyBiosGuid});
}

// Runs a table of bad command lines in one scratch directory, checking after each that no output
// appeared and the good input is unchanged. A file left behind by one row therefore fails the rows
// after it as well.
TEST_F(FfsCommand, RefusesWithOneLineAndWritesNothing) {
  const auto text = Write(std::vector<uint8_t>(200, 'x'), "text.efi");
  const auto pe32 = Write(test::MakePeImage({.pe32Plus = false}), "pe32.efi");
  const auto good = Write(test::MakePeImage(), "good.efi");
  auto withOut = [&](const std::string &out) {
    auto arguments = Build(good);
    arguments[11] = out;
    return arguments;
  };
  auto withDepexOut = [&](const std::string &out) {
    auto arguments = Build(good);
    arguments[9] = out;
    return arguments;
  };
  // Appends to a command line that is already complete, so the repeated flag is its only fault,
  // even when the value is the same as before.
  auto twice = [&](const std::string &flag, const std::string &value) {
    auto arguments = Build(good);
    arguments.insert(arguments.end(), {flag, value});
    return arguments;
  };
  // A gigabyte that takes no disk: refused by its size, not read.
  const auto huge = Write({}, "huge.efi");
  // 1 << 30 is 1073741824, the size the message must quote.
  fs::resize_file(huge, uint64_t{1} << 30);
  const struct {
    std::vector<std::string> arguments;
    std::string mentions;
  } cases[] = {
      {Build(dir_.string()), "not a regular file"},
      {Build("/dev/null"), "not a regular file"},
      {Build(Write({}, "empty.efi")), "not a PE image"},
      {Build(text), "not a PE image"},
      {Build(pe32), "not a PE32+ image"},
      {Build(Path("missing.efi")), "no such file"},
      {{"--file-guid", "nonsense"}, "not a GUID"},
      {{"--pe32", good}, "usage:"},
      {{"--pe32"}, "missing value after --pe32"},
      {{"--frobnicate", "1"}, "unknown option --frobnicate"},
      {withOut(dir_.string()), "is not a regular file"},
      {withOut(Path("no-such-dir/out.ffs")), "cannot write"},
      {Build(huge), "1073741824 bytes, more than a driver image holds"},
      // An output never replaces the input, nor the other output.
      {withOut(good), "--ffs-out " + good + " names the --pe32 image"},
      {withDepexOut((dir_ / "." / "good.efi").string()), "names the --pe32 image"},
      {withDepexOut(Path("out.ffs")), "--depex-out " + Path("out.ffs") + " and --ffs-out"},
      {twice("--pe32", good), "--pe32 given twice"},
      {twice("--ffs-out", Path("other.ffs")), "--ffs-out given twice"},
      {twice("--file-guid", kFileGuid), "--file-guid given twice"},
  };
  for (const auto &c : cases) {
    const auto outcome = Run(c.arguments);
    EXPECT_EQ(outcome.status, 2) << c.mentions;
    EXPECT_NE(outcome.message.find(c.mentions), std::string::npos) << outcome.message;
    EXPECT_TRUE(outcome.message.starts_with("ffs-build: ")) << outcome.message;
    EXPECT_EQ(outcome.message.find('\n'), std::string::npos) << outcome.message;
    EXPECT_FALSE(fs::exists(Path("out.ffs"))) << c.mentions;
    EXPECT_FALSE(fs::exists(Path("out.depex"))) << c.mentions;
    // Where an output path names the input, the two checks above could not notice an overwrite,
    // since the damage would be to good.efi itself.
    EXPECT_EQ(Read(good), test::MakePeImage()) << c.mentions;
  }
}

// Asking for help is a success, not a refusal, so the text comes with status 0. A new option must
// be added to this list to be covered.
TEST_F(FfsCommand, HelpDescribesEveryOption) {
  const auto outcome = Run({"--help"});
  EXPECT_EQ(outcome.status, 0);
  for (const char *option :
       {"--file-guid", "--depex-push", "--pe32", "--name", "--depex-out", "--ffs-out"})
    EXPECT_NE(outcome.message.find(option), std::string::npos) << option;
}

} // namespace
} // namespace test
