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
//
// With LIH_CORPUS_REPORT_DIR set, each case also writes its whole firmware
// report there, named after the case (scripts/qemu/log-window-check.sh
// compares the reports of runs with and without QEMU's execution log over
// the whole boot).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Tests/Qemu/CorpusCases.h"
#include "Tests/Tools/LegacyHookSim/ToolRun.h"
#include "Tools/LegacyHookSim/Qemu/ReportComparison.h"

namespace test {
namespace {

using Json = nlohmann::json;

constexpr uint64_t kBdaTickCount = 0x46C;
constexpr uint64_t kBdaTickCountSize = 4;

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

void KeepFirmwareReport(const Json &firmware) {
  const char *folder = std::getenv("LIH_CORPUS_REPORT_DIR");
  if (folder == nullptr || *folder == '\0')
    return;
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::replace(name.begin(), name.end(), '/', '_');
  std::ofstream out(std::string(folder) + "/" + name);
  out << firmware.dump(2) << "\n";
  ASSERT_TRUE(out.good()) << folder << ": the report could not be written";
}

class Corpus : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(Corpus, BothWorldsAgree) {
  std::vector<std::string> arguments;
  if (!GetParam().file.empty())
    arguments.push_back(CorpusScenarioPath(GetParam()));
  arguments.insert(arguments.end(), {"--compare", "--json"});
  arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
  const ToolRun run = RunTool(arguments);
  ASSERT_TRUE(run.exitStatus == 0 || run.exitStatus == 3) << run.err;
  const Json reports = run.Json();
  KeepFirmwareReport(reports["firmware"]);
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

INSTANTIATE_TEST_SUITE_P(Scenarios, Corpus, ::testing::ValuesIn(CorpusCases()));

} // namespace
} // namespace test
