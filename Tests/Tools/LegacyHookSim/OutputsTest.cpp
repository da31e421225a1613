// Scenarios typed by hand and outputs named carelessly: the tool refuses
// what it cannot run faithfully, never crashes, never replaces an input
// and never claims a run whose output was lost.
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ToolRun.h"

namespace test {
namespace {

namespace fs = std::filesystem;

class ScratchFolder {
public:
  ScratchFolder()
      : path_(fs::temp_directory_path() /
              ("legacy-hook-sim-outputs-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::create_directories(path_);
  }
  ~ScratchFolder() { fs::remove_all(path_); }

  std::string Write(const std::string &name, const std::string &text) const {
    std::ofstream(path_ / name, std::ios::binary) << text;
    return (path_ / name).string();
  }
  const fs::path &Path() const { return path_; }

private:
  fs::path path_;
};

std::string Contents(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(HandTypedScenario, RunsOrIsRefusedNeverCrashes) {
  const std::string deep = std::string(50000, '[') + std::string(50000, ']');
  const struct {
    const char *name;
    std::string text;
    int exitStatus;
    const char *message; // in stderr
  } cases[] = {
      // Refused where the nesting passes what any scenario needs, not after
      // building all 50,000 levels.
      {"deep", R"({"machine": {"ivt": {"1": )" + deep + "}}}", 2,
       "machine.ivt.1[0][0][0][0][0]: nested deeper than 8 levels"},
      {"deepNumber", R"({"records": [{"number": )" + deep + R"(, "length": 8}]})", 2,
       "records[0].number[0][0][0][0][0]: nested deeper than 8 levels"},
      {"deepObject",
       std::string(R"({"machine": )") + R"({"a": )" + R"({"b": )" + R"({"c": )" + R"({"d": )" +
           R"({"e": )" + R"({"f": )" + R"({"g": {}}}}}}}}})",
       2, "machine.a.b.c.d.e.f.g: nested deeper than 8 levels"},
      // Just shallow enough: the reader refuses it by its type.
      {"shallowEnough", R"({"machine": {"ivt": {"1": [[[[[]]]]]}}})", 2,
       "machine.ivt.1: expected \"SSSS:OOOO\" in hex, got a list"},
      {"emptyBytes", R"({"machine": {"memory": [{"address": "0x7000", "bytes": ""}]}})", 0, ""},
  };
  ScratchFolder folder;
  for (const auto &c : cases) {
    const ToolRun run = RunTool({folder.Write(std::string(c.name) + ".json", c.text)});
    EXPECT_EQ(run.exitStatus, c.exitStatus) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
  }
}

// A record's imageFile is read under the rule of every tool input: a
// regular file, no larger than real mode reaches, named without a NUL.
TEST(HandTypedScenario, AnImageFileThatIsNoHandlerImageIsRefusedByWhatItIs) {
  ScratchFolder folder;
  folder.Write("h.bin", "\xCF");
  ASSERT_EQ(mkfifo((folder.Path() / "fifo").c_str(), 0600), 0);
  // 8 GiB that take no disk: refused by the size alone.
  fs::resize_file(folder.Write("huge.bin", ""), uint64_t{8} << 30);
  const struct {
    std::string imageFile; // as JSON text
    std::string message;
  } cases[] = {
      {R"(".")", "a directory, not a regular file"},
      {R"("fifo")", "a FIFO, not a regular file"},
      {R"("/dev/zero")", "/dev/zero: a character device, not a regular file"},
      {R"("huge.bin")", "8589934592 bytes, more than a real-mode handler image holds"},
      // Without the check the system would load h.bin, the name before the NUL.
      {R"("h.bin\u0000.txt")", "h.bin\\0.txt: a file name holds no NUL character"},
  };
  for (const auto &c : cases) {
    const ToolRun run = RunTool({folder.Write(
        "s.json", R"({"records": [{"number": 28, "imageFile": )" + c.imageFile + "}]}")});
    EXPECT_EQ(run.exitStatus, 2) << c.imageFile << ": " << run.err;
    EXPECT_NE(run.err.find("records[0].imageFile: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

std::set<std::string> Listing(const fs::path &folder) {
  std::set<std::string> names;
  for (const auto &entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// An output compared with the inputs and the other outputs as files: the
// same file under another spelling, through a link or a second hard link is
// refused before anything runs, and nothing in the folder changes.
TEST(Outputs, NeverNameAnInputOrEachOther) {
  ScratchFolder folder;
  const std::string handler = folder.Write("h.bin", std::string("\xCF\x00\x00\x00\xCF", 5));
  const std::string text = R"({"records": [{"number": 28, "imageFile": "h.bin"}]})";
  const std::string scenario = folder.Write("s.json", text);
  const fs::path &dir = folder.Path();
  fs::create_symlink(scenario, dir / "link.json");
  fs::create_hard_link(handler, dir / "hard.bin");
  const std::set<std::string> before = Listing(dir);
  const std::string out = (dir / "out").string();
  const struct {
    std::vector<std::string> options;
    const char *message;
  } cases[] = {
      {{"--trace", scenario}, "names the scenario file"},
      {{"--trace", (dir / "." / "s.json").string()}, "names the scenario file"},
      {{"--vcd", (dir / "link.json").string()}, "names the scenario file"},
      {{"--trace", handler}, "names records[0].imageFile"},
      {{"--vcd", (dir / "hard.bin").string()}, "names records[0].imageFile"},
      {{"--vcd", out, "--trace", out}, "name one file"},
      {{"--vcd", out, "--trace", (dir / "." / "out").string()}, "name one file"},
  };
  for (const auto &c : cases) {
    std::vector<std::string> arguments = {scenario};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ToolRun run = RunTool(arguments);
    EXPECT_EQ(run.exitStatus, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << "refused before anything ran";
    EXPECT_EQ(Contents(scenario), text) << c.message;
    EXPECT_EQ(Contents(handler), std::string("\xCF\x00\x00\x00\xCF", 5)) << c.message;
    EXPECT_EQ(Listing(dir), before) << c.message;
  }
}

// A write that fails (the disk full) is a write failure, exit 1, and leaves
// no output at all: neither a part of the file nor its temporary, nor a
// report of a run whose output was lost. The report on standard output has
// no name to be kept under, so it fails as it is written.
TEST(Outputs, AnOutputThatCannotBeWrittenFailsTheRunAndLeavesNothing) {
  ScratchFolder folder;
  // The default run's report is 16 KiB, its trace and waveform over 600 KiB
  // each, the bus accesses kept for the trace about 300 KiB.
  constexpr uint64_t kLimit = 64 << 10;
  const std::string out = (folder.Path() / "out").string();
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"--trace", out}, "cannot keep the bus accesses for the trace (File too large)"},
      {{"--vcd", out}, "cannot write " + out + " (File too large)"},
      {{"--json", "--vcd", out}, "cannot write " + out + " (File too large)"},
  };
  for (const auto &c : cases) {
    const ToolRun run = RunTool(c.arguments, "", kLimit);
    EXPECT_EQ(run.exitStatus, 1) << c.message << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_TRUE(Listing(folder.Path()).empty()) << c.message;
    if (c.arguments[0] == "--json") {
      EXPECT_EQ(run.Json()["error"]["kind"], "writeFailed");
      EXPECT_EQ(run.Json()["error"]["message"], c.message);
    } else {
      EXPECT_EQ(run.out, "") << "no report of a run whose output was lost";
    }
  }

  for (const std::vector<std::string> &arguments :
       {std::vector<std::string>{}, {"--json"}, {"--default-scenario"}}) {
    const ToolRun report = RunTool(arguments, "/dev/full");
    EXPECT_EQ(report.exitStatus, 1) << arguments.size();
    EXPECT_NE(report.err.find("standard output: write failed"), std::string::npos) << report.err;
  }
}

} // namespace
} // namespace test
