// The reads a bus serves from a device's kept answer (Simulator/Devices/
// RepeatWindow.h) must leave no mark: every scenario runs in the simulator
// twice, once with kept answers and once with every read asked of its
// device, and the JSON report (counters and breaches with it), the trace of
// every call and access and the waveform must be the same byte for byte.
// The cases are the corpus the QEMU cases compare, every scenario the
// tool's own tests run, and the waits that kept answers are for, where the
// run must also have served some: flow control held off, a slow UART with
// bytes queued, a transmitter that never drains, a timer that never counts,
// the two-bridge PCI UART and a PCI UART that sleeps and wakes up reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Simulator/Devices/RepeatWindow.h"
#include "Tests/Qemu/CorpusCases.h"
#include "Tools/LegacyHookSim/CommandLine.h"
#include "Tools/LegacyHookSim/Parsing/DefaultScenario.h"
#include "Tools/LegacyHookSim/Parsing/ScenarioParser.h"
#include "Tools/LegacyHookSim/Running/Invocations.h"
#include "Tools/LegacyHookSim/Running/Session.h"
#include "Tools/LegacyHookSim/Running/Settings.h"

namespace test {
namespace {

// A scenario file (empty for the default scenario) and its options.
struct Case {
  std::string path;
  std::vector<std::string> options;
};

void PrintTo(const Case &c, std::ostream *out) {
  *out << (c.path.empty() ? "default" : std::filesystem::path(c.path).filename().string());
  for (const std::string &option : c.options)
    *out << " " << option;
}

struct RunOutputs {
  std::string report;
  std::string trace;
  std::string waveform;
  uint64_t served = 0; // reads served from kept answers
};

// One run as legacy-hook-sim --json --trace --vcd makes it, in this process.
RunOutputs RunScenario(const Case &c, bool keepAnswers) {
  sim::ServeRepeatedReads(keepAnswers);
  std::vector<std::string> arguments;
  if (!c.path.empty())
    arguments.push_back(c.path);
  arguments.insert(arguments.end(), {"--json", "--trace", "trace", "--vcd", "vcd"});
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  const lhs::CommandLine line = lhs::ParseCommandLine(arguments);
  const lhs::Scenario scenario =
      line.scenario ? lhs::LoadScenarioFile(*line.scenario) : lhs::DefaultScenario();
  lhs::CheckInvocationRoom(scenario, line);
  lhs::ApplySettings(scenario);
  std::ostringstream report, trace, waveform;
  const uint64_t servedBefore = sim::RepeatedReadsServed();
  lhs::RunSession(scenario, line, report, {&trace, &waveform});
  sim::ServeRepeatedReads(true);
  return {report.str(), trace.str(), waveform.str(), sim::RepeatedReadsServed() - servedBefore};
}

// The first line where two outputs part, with its number.
std::string FirstDifference(const std::string &kept, const std::string &asked) {
  std::istringstream a(kept), b(asked);
  std::string lineA, lineB;
  for (size_t number = 1;; ++number) {
    const bool moreA = static_cast<bool>(std::getline(a, lineA));
    const bool moreB = static_cast<bool>(std::getline(b, lineB));
    if (!moreA && !moreB)
      return "the same lines, yet not the same bytes";
    if (!moreA || !moreB || lineA != lineB) {
      return "line " + std::to_string(number) + ": with kept answers \"" +
             (moreA ? lineA : "(end)") + "\", asking every read \"" + (moreB ? lineB : "(end)") +
             "\"";
    }
  }
}

void ExpectSame(const char *what, const std::string &kept, const std::string &asked) {
  EXPECT_TRUE(kept == asked) << what << " differs at " << FirstDifference(kept, asked);
}

std::vector<Case> Corpus() {
  std::vector<Case> cases;
  for (const CorpusCase &c : CorpusCases())
    cases.push_back({CorpusScenarioPath(c), c.options});
  return cases;
}

// Every scenario beside the tool's tests (the subfolders hold the refused ones).
std::vector<Case> ToolScenarios() {
  std::vector<Case> cases;
  for (const auto &entry : std::filesystem::directory_iterator(LIH_TOOL_SCENARIO_DIR)) {
    if (entry.is_regular_file() && entry.path().extension() == ".json")
      cases.push_back({entry.path().string(), {}});
  }
  std::sort(cases.begin(), cases.end(),
            [](const Case &a, const Case &b) { return a.path < b.path; });
  return cases;
}

// Scenarios whose driver waits out time that only passes: a run that serves
// nothing there has lost what it is for.
const std::set<std::string> kDeadTime = {
    "flow-control-held-off.json", "slow-uart-queued.json", "stuck-uart.json",
    "timer-stopped.json",         "pci-uart.json",         "pci-uart-sleeps.json"};

class RepeatedReads : public ::testing::TestWithParam<Case> {};

TEST_P(RepeatedReads, LeaveReportTraceAndWaveformAsAskingEveryRead) {
  const RunOutputs kept = RunScenario(GetParam(), true);
  const RunOutputs asked = RunScenario(GetParam(), false);
  ExpectSame("the report", kept.report, asked.report);
  ExpectSame("the trace", kept.trace, asked.trace);
  ExpectSame("the waveform", kept.waveform, asked.waveform);
  EXPECT_EQ(asked.served, 0u);
  const std::string name = std::filesystem::path(GetParam().path).filename().string();
  if (kDeadTime.contains(name)) {
    EXPECT_GT(kept.served, 0u) << "no poll was served from a kept answer";
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, RepeatedReads, ::testing::ValuesIn(Corpus()));
INSTANTIATE_TEST_SUITE_P(ToolScenarios, RepeatedReads, ::testing::ValuesIn(ToolScenarios()));

} // namespace
} // namespace test
