// --idle-ticks: the caller idles in real mode with interrupts on while the
// timer interrupt runs INT 08h, the BIOS's handler and, through INT 1Ch,
// the chains the driver installed from handlers the build assembled.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "InvokeRun.h"
#include "ReportQuery.h"

namespace test {
namespace {

using nlohmann::json;

const std::string kTimerEntry = "F000:0120";    // the BIOS's INT 08h
const std::string kUserTickEntry = "F000:0170"; // the BIOS's INT 1Ch, an IRET

std::map<std::string, uint64_t> Entries(const json &idle) {
  std::map<std::string, uint64_t> entries;
  for (const json &entry : idle["entries"])
    entries[entry["address"].get<std::string>()] = entry["count"].get<uint64_t>();
  return entries;
}

uint64_t WritesTo(const json &idle, uint64_t port) {
  uint64_t count = 0;
  for (const json &write : idle["portWrites"])
    count += Hex(write["port"]) == port ? 1 : 0;
  return count;
}

// What each tick runs decides how the idle ends and what it counted.
TEST(Idle, EachTickRunsTheChainsOrEndsWhereTheyBreak) {
  struct Case {
    const char *name;
    std::vector<std::pair<const char *, unsigned>> hooks; // handler, vector; oldest first
    uint64_t ticks;
    const char *end;
    uint64_t delivered;
    // Entries of the hooks' copies (oldest first), then of the BIOS's two.
    std::vector<uint64_t> copies;
    uint64_t timer;
    uint64_t userTick;
    uint64_t tickCount;
    uint64_t eois;
  };
  const Case cases[] = {
      {"one hook", {{"AnnounceHandler", 0x1C}}, 18, "ticks", 18, {18}, 18, 18, 18, 18},
      {"two hooks",
       {{"AnnounceHandler", 0x1C}, {"AnnounceHandler", 0x1C}},
       5,
       "ticks",
       5,
       {5, 5},
       5,
       5,
       5,
       5},
      // Returns without chaining: the BIOS's INT 1Ch is never reached, its
      // INT 08h still counts and ends every tick.
      {"a hook that returns", {{"IretHandler", 0x1C}}, 4, "ticks", 4, {4}, 4, 0, 4, 4},
      // The first tick is counted, then never comes back to send its EOI.
      {"a hook that loops", {{"LoopHandler", 0x1C}}, 3, "limit", 1, {1}, 1, 0, 1, 0},
      // A hook on 08h that returns: no tick counted, no EOI, and the 8259
      // holds the next tick back.
      {"a tick without EOI", {{"IretHandler", 0x08}}, 3, "eoi", 1, {1}, 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    json records = json::array();
    for (const auto &[handler, vector] : c.hooks)
      records.push_back(HandlerRecord(handler, vector));
    const json report = RunInvoke(
        {{"records", records}}, {"--idle-ticks", std::to_string(c.ticks), "--invoke-limit", "500"});
    const json &idle = report["idle"];
    EXPECT_EQ(idle["end"], c.end) << c.name << ": " << idle["reason"];
    EXPECT_EQ(idle["ticks"], c.delivered) << c.name;
    EXPECT_EQ(Hex(idle["bdaTickCount"]), c.tickCount) << c.name;
    std::map<std::string, uint64_t> expected;
    for (size_t i = 0; i < c.copies.size(); ++i)
      expected[EntryText(report["records"][i])] = c.copies[i];
    if (c.timer != 0)
      expected[kTimerEntry] = c.timer;
    if (c.userTick != 0)
      expected[kUserTickEntry] = c.userTick;
    EXPECT_EQ(Entries(idle), expected) << c.name;
    EXPECT_EQ(WritesTo(idle, 0x20), c.eois) << c.name << ": one EOI per tick the BIOS ended";
  }
}

// At 0x1800B0 ticks, 24 hours at the BIOS rate, the count starts again
// from 0 and the BIOS notes midnight at 0040:0070.
TEST(Idle, TheTickCountWrapsAtMidnight) {
  const json scenario = {
      {"machine", {{"memory", {{{"address", "0x46C"}, {"bytes", "AE 00 18 00"}}}}}}};
  const json idle = RunInvoke(scenario, {"--idle-ticks", "3"})["idle"];
  EXPECT_EQ(idle["end"], "ticks") << idle["reason"];
  EXPECT_EQ(Hex(idle["bdaTickCount"]), 1u) << "0x1800AF, then 0 at 0x1800B0, then 1";
  // The count, then the midnight flag right behind it.
  EXPECT_EQ(idle["memoryWrites"][0], json({{"address", "0x0046C"}, {"bytes", "0100000001"}}))
      << idle["memoryWrites"];
}

// Virtual time runs from one edge of channel 0 to the next: 65536 clocks
// of 1.193182 MHz each, whatever the handlers cost.
TEST(Idle, TicksComeAtTheBiosRate) {
  const json idle = RunInvoke({{"records", json::array()}}, {"--idle-ticks", "100"})["idle"];
  const double periodNs = 65536 * 1e9 / 1193182;
  EXPECT_NEAR(idle["virtualNs"].get<double>(), 100 * periodNs, periodNs);
}

// Without the BIOS nothing lies behind vector 08h: the first tick reaches
// no code.
TEST(Idle, WithoutTheBiosTheFirstTickFindsNoCode) {
  const json idle = RunInvoke({{"machine", {{"bios", false}}}}, {"--idle-ticks", "2"})["idle"];
  EXPECT_EQ(idle["end"], "fault");
  EXPECT_EQ(idle["ticks"], 1);
  EXPECT_NE(idle["reason"].get<std::string>().find("F000:0120, where no code was placed"),
            std::string::npos)
      << idle["reason"];
}

TEST(Idle, WithoutTheOptionTheReportHasNoIdle) {
  EXPECT_TRUE(RunInvoke({{"records", json::array()}}, {})["idle"].is_null());
}

} // namespace
} // namespace test
