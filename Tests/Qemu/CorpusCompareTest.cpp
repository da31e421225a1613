// The corpus: each scenario of Corpus/ and of docs/examples run in both
// worlds by legacy-hook-sim --compare, which must find the reports the same
// on every field both carry. Each case boots OVMF under QEMU once, so the
// cases run in parallel as ctest runs them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Tests/Tools/LegacyHookSim/ToolRun.h"
#include "Tools/LegacyHookSim/Qemu/ReportComparison.h"

namespace test {
namespace {

using Json = nlohmann::json;

struct Case {
  std::string file; // under Corpus/, or "examples/NAME" under docs/examples, or "" for the default
  std::vector<std::string> options;
};

void PrintTo(const Case &c, std::ostream *out) {
  *out << (c.file.empty() ? "default" : c.file);
}

class Corpus : public ::testing::TestWithParam<Case> {};

TEST_P(Corpus, BothWorldsAgree) {
  std::vector<std::string> arguments;
  const std::string &file = GetParam().file;
  if (file.starts_with("examples/"))
    arguments.push_back(std::string(EXAMPLES_DIR) + "/" + file.substr(9));
  else if (!file.empty())
    arguments.push_back(Scenario(file));
  arguments.insert(arguments.end(), {"--compare", "--json"});
  arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
  const ToolRun run = RunTool(arguments);
  ASSERT_TRUE(run.exitStatus == 0 || run.exitStatus == 3) << run.err;
  const Json reports = run.Json();
  const Json &simulator = reports["simulator"];
  const Json &firmware = reports["firmware"];
  for (const lhs::ReportDifference &difference : lhs::CompareReports(simulator, firmware))
    ADD_FAILURE() << lhs::DifferenceText(difference);
  // The firmware report covers what the format says it does.
  for (const char *key : {"status", "ivt", "ivtBefore", "chains", "blocks", "records", "serial",
                          "pageZero", "uart", "invocations"})
    EXPECT_TRUE(reports["firmware"].contains(key)) << key;
}

const std::string kFlags = "flags=0x0002";

INSTANTIATE_TEST_SUITE_P(
    Scenarios, Corpus,
    ::testing::Values(
        Case{"", {"--invoke", "0x1C:" + kFlags}},
        Case{"examples/timer-tick.json", {"--invoke", "0x1C:" + kFlags}},
        Case{"chains-on-three-vectors.json",
             {"--invoke", "0x1C:" + kFlags, "--invoke", "0x08:" + kFlags, "--invoke",
              "0x13:" + kFlags}},
        Case{"three-hooks-published-three-ways.json", {"--invoke", "0x10:" + kFlags}},
        Case{"records-that-fail-their-checks.json", {}}, Case{"legacy-region-fails.json", {}},
        Case{"legacy-region-misaligned.json", {}}, Case{"legacy-region-above-1mib.json", {}},
        Case{"no-legacy-bios.json", {}}, Case{"cmos-57600.json", {}}, Case{"cmos-9600.json", {}},
        Case{"cmos-19200-other-bits.json", {}}, Case{"uart-programmed-at-the-rate.json", {}},
        Case{"uart-programmed-at-another-rate.json", {}}, Case{"page-zero-left-open.json", {}},
        Case{"page-zero-present-uncounted.json", {}}, Case{"page-tables-read-only.json", {}},
        Case{"original-vector-in-scenario-memory.json", {"--invoke", "0x1C:" + kFlags}},
        Case{"handler-changes-registers.json",
             {"--invoke",
              "0x13:ax=0x1111,bx=0x2222,cx=0x3333,dx=0x4444,si=0x5555,di=0x6666,bp=0x7777,"
              "ds=0x0040,es=0x0050,flags=0x08C2"}},
        Case{"handler-counts-in-memory.json",
             {"--invoke", "0x1C:" + kFlags, "--invoke", "0x1C:ax=1," + kFlags}},
        Case{"handler-stores-where-told.json",
             {"--invoke", "0x1A:ax=0x5A,cx=0xBEEF,es=0x0050,di=0x10," + kFlags}},
        Case{"handler-writes-com1.json", {"--invoke", "0x14:ax=0x21," + kFlags}},
        Case{"handler-nests-an-int.json", {"--invoke", "0x1C:" + kFlags}},
        Case{"port-writes-of-every-width.json", {"--invoke", "0x1C:" + kFlags}},
        Case{"no-bios-behind-the-vectors.json", {"--invoke", "0x1C:" + kFlags}},
        Case{"as-built-debug-level.json", {}}));

} // namespace
} // namespace test
