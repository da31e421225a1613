// The corpus: each scenario of Corpus/ and of docs/examples run in both
// worlds by legacy-hook-sim --compare, which must find the reports the same
// on every field both carry. Each case boots OVMF under QEMU once, so the
// cases run in parallel as ctest runs them.
//
// One difference is a known limit, documented with the format
// (docs/scenarios.md), and is taken out here exactly as described there and
// nowhere else, so that every other difference fails: the BIOS's timer
// interrupt writes all four bytes of the tick count at 0040:006C at every
// tick, where the firmware sees only those that changed, so the count is
// compared as idle.bdaTickCount and its bytes are taken out of both
// worlds' idle.memoryWrites.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "Tests/Tools/LegacyHookSim/ToolRun.h"
#include "Tools/LegacyHookSim/Qemu/ReportComparison.h"

namespace test {
namespace {

using Json = nlohmann::json;

constexpr uint64_t kBdaTickCount = 0x46C;
constexpr uint64_t kBdaTickCountSize = 4;

struct Case {
  std::string file; // under Corpus/, or "examples/NAME" under docs/examples, or "" for the default
  std::vector<std::string> options;
};

// The idle's ticks name a case apart from the scenario's other runs.
void PrintTo(const Case &c, std::ostream *out) {
  *out << (c.file.empty() ? "default" : c.file);
  const auto idle = std::find(c.options.begin(), c.options.end(), "--idle-ticks");
  if (idle != c.options.end() && idle + 1 != c.options.end())
    *out << "/idle-ticks-" << *(idle + 1);
}

std::string Hex(uint64_t value, size_t digits) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*llX", static_cast<int>(digits),
                static_cast<unsigned long long>(value));
  return text;
}

// The runs of idle.memoryWrites less the tick count's bytes.
void TakeOutTickCount(Json &report) {
  if (!report.contains("idle") || !report["idle"].is_object())
    return;
  Json kept = Json::array();
  for (const Json &run : report["idle"]["memoryWrites"]) {
    const uint64_t address = std::stoull(run["address"].get<std::string>(), nullptr, 16);
    const std::string bytes = run["bytes"].get<std::string>();
    Json piece;
    for (size_t i = 0; i * 2 < bytes.size(); ++i) {
      if (address + i >= kBdaTickCount && address + i < kBdaTickCount + kBdaTickCountSize) {
        if (piece.is_object())
          kept.push_back(piece);
        piece = nullptr;
        continue;
      }
      if (!piece.is_object())
        piece = Json{{"address", "0x" + Hex(address + i, 5)}, {"bytes", ""}};
      piece["bytes"] = piece["bytes"].get<std::string>() + bytes.substr(i * 2, 2);
    }
    if (piece.is_object())
      kept.push_back(piece);
  }
  report["idle"]["memoryWrites"] = kept;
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
  Json simulator = reports["simulator"];
  Json firmware = reports["firmware"];
  TakeOutTickCount(simulator);
  TakeOutTickCount(firmware);
  for (const lhs::ReportDifference &difference : lhs::CompareReports(simulator, firmware))
    ADD_FAILURE() << lhs::DifferenceText(difference);
  // The firmware report covers what the format says it does.
  for (const char *key : {"status", "ivt", "ivtBefore", "chains", "blocks", "records", "serial",
                          "pageZero", "uart", "invocations"})
    EXPECT_TRUE(reports["firmware"].contains(key)) << key;
  const auto &options = GetParam().options;
  if (std::find(options.begin(), options.end(), "--idle-ticks") != options.end()) {
    for (const char *key : {"ticks", "bdaTickCount", "entries", "memoryWrites", "portWrites"})
      EXPECT_TRUE(reports["firmware"]["idle"].contains(key)) << "idle." << key;
  }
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
        Case{"examples/timer-tick.json", {"--idle-ticks", "32"}},
        Case{"idle-through-midnight.json", {"--idle-ticks", "18"}},
        Case{"handler-counts-in-memory.json", {"--invoke", "0x1C:" + kFlags, "--idle-ticks", "3"}},
        Case{"as-built-debug-level.json", {}}));

} // namespace
} // namespace test
