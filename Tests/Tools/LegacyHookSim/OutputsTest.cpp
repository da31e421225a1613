// Scenarios typed by hand and outputs named carelessly: the tool refuses
// what it cannot run faithfully, never crashes, never replaces an input
// and never claims a run whose output was lost.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "ToolRun.h"

namespace test {
namespace {

namespace fs = std::filesystem;

class ScratchFolder {
public:
  ScratchFolder()
      : path_(fs::temp_directory_path() /
              ("legacy-hook-sim-outputs-" +
               std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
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
      // The refusal shows the value's kind, not its 50,000 levels.
      {"deep", R"({"machine": {"ivt": {"1": )" + deep + "}}}", 2,
       "machine.ivt.1: expected \"SSSS:OOOO\" in hex, got a list"},
      {"deepNumber", R"({"records": [{"number": )" + deep + R"(, "length": 8}]})", 2,
       "records[0].number: expected a number, got a list"},
      {"emptyBytes", R"({"machine": {"memory": [{"address": "0x7000", "bytes": ""}]}})", 0, ""},
  };
  ScratchFolder folder;
  for (const auto &c : cases) {
    const ToolRun run = RunTool({folder.Write(std::string(c.name) + ".json", c.text)});
    EXPECT_EQ(run.exitStatus, c.exitStatus) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
  }
}

TEST(Outputs, ATraceNamingTheScenarioIsRefusedAndTheScenarioKept) {
  ScratchFolder folder;
  const std::string text = Contents(Scenario("limits.json"));
  const std::string scenario = folder.Write("s.json", text);
  fs::create_symlink(scenario, folder.Path() / "link.json");
  for (const std::string &trace : {scenario, (folder.Path() / "." / "s.json").string(),
                                   (folder.Path() / "link.json").string()}) {
    const ToolRun run = RunTool({scenario, "--trace", trace});
    EXPECT_EQ(run.exitStatus, 2) << trace;
    EXPECT_NE(run.err.find("names the scenario file"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << "refused before anything ran";
    EXPECT_EQ(Contents(scenario), text) << trace;
  }
}

TEST(Outputs, AReportOrTraceThatCannotBeWrittenFailsTheRun) {
  const ToolRun trace = RunTool({"--trace", "/dev/full"});
  EXPECT_EQ(trace.exitStatus, 1);
  EXPECT_NE(trace.err.find("/dev/full: write failed"), std::string::npos) << trace.err;

  for (const std::vector<std::string> &arguments :
       {std::vector<std::string>{}, {"--json"}, {"--default-scenario"}}) {
    const ToolRun report = RunTool(arguments, "/dev/full");
    EXPECT_EQ(report.exitStatus, 1) << arguments.size();
    EXPECT_NE(report.err.find("standard output: write failed"), std::string::npos) << report.err;
  }
}

} // namespace
} // namespace test
