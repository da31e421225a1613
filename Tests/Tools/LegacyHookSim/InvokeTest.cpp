// --invoke: INT n executed in real mode after the scenario's start-up, over
// copies the real driver installed from handlers the build assembled.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "InvokeRun.h"
#include "ReportQuery.h"
#include "ToolRun.h"

namespace test {
namespace {

using nlohmann::json;
using Texts = std::vector<std::string>;

Texts Strings(const json &list) {
  return list.get<Texts>();
}

// The vector as it stood before the driver ran, "SSSS:OOOO".
std::string Original(const json &report, unsigned vector) {
  const json &entry = report["ivtBefore"][vector];
  char text[16];
  std::snprintf(text, sizeof text, "%04llX:%04llX",
                static_cast<unsigned long long>(Hex(entry["segment"])),
                static_cast<unsigned long long>(Hex(entry["offset"])));
  return text;
}

std::string HexText5(uint64_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%05llX", static_cast<unsigned long long>(address));
  return text;
}

std::vector<uint64_t> WrittenValues(const json &invocation, uint64_t port) {
  std::vector<uint64_t> values;
  for (const json &write : invocation["portWrites"]) {
    if (Hex(write["port"]) == port)
      values.push_back(Hex(write["value"]));
  }
  return values;
}

// Each hook announces its code segment on port 0x80 and chains through its
// link: the newest copy runs first, the original vector last. Behind it the
// BIOS's IRET returns to the caller; without a BIOS nothing lies there.
TEST(Invoke, ChainsRunNewestFirstThenReachTheOriginalVector) {
  for (const bool bios : {true, false}) {
    for (unsigned hooks : {1u, 2u, 3u}) {
      json records = json::array();
      for (unsigned i = 0; i < hooks; ++i)
        records.push_back(HandlerRecord("AnnounceHandler", 0x1C));
      const json report =
          RunInvoke({{"machine", {{"bios", bios}}}, {"records", records}}, {"--invoke", "0x1C"});
      const json &invocation = report["invocations"][0];

      Texts path;
      std::vector<uint64_t> segments;
      for (unsigned i = hooks; i-- > 0;) {
        path.push_back(EntryText(report["records"][i]));
        segments.push_back(Hex(report["records"][i]["block"]) / 16);
      }
      path.push_back(Original(report, 0x1C));
      EXPECT_EQ(Strings(invocation["path"]), path) << hooks << " hooks";
      EXPECT_EQ(WrittenValues(invocation, 0x80), segments) << hooks << " hooks";
      EXPECT_EQ(invocation["end"], bios ? "return" : "original") << invocation["reason"];
      // INT, then push, mov, out, pop, jmp in each hook, then the BIOS's IRET.
      EXPECT_EQ(invocation["instructions"], 1 + 5 * hooks + (bios ? 1 : 0));
    }
  }
}

TEST(Invoke, RunsInCommandLineOrderOverTheVectorsNamed) {
  const json scenario = {
      {"records",
       {HandlerRecord("AnnounceHandler", 0x1C), HandlerRecord("AnnounceHandler", 0x09)}}};
  const json report = RunInvoke(scenario, {"--invoke", "9", "--invoke", "0x1C"});
  const json &invocations = report["invocations"];
  ASSERT_EQ(invocations.size(), 2u);
  EXPECT_EQ(invocations[0]["vector"], "0x09");
  EXPECT_EQ(Strings(invocations[0]["path"]),
            (Texts{EntryText(report["records"][1]), Original(report, 0x09)}));
  EXPECT_EQ(invocations[1]["vector"], "0x1C");
  EXPECT_EQ(Strings(invocations[1]["path"]),
            (Texts{EntryText(report["records"][0]), Original(report, 0x1C)}));
}

// IRET without chaining: AX comes back as AX + BX, CX as FLAGS inside the
// handler, every other register as the caller passed it, and FLAGS as the
// caller had them, restored by IRET.
TEST(Invoke, AHandlerThatReturnsGivesTheCallerItsRegisters) {
  const json report =
      RunInvoke({{"records", {HandlerRecord("IretHandler", 0x1C)}}},
                {"--invoke", "0x1C:ax=0x0E41,bx=2,dx=0x1234,si=5,di=6,bp=7,ds=0x40,es=0xB800"});
  const json &invocation = report["invocations"][0];
  EXPECT_EQ(invocation["end"], "return") << invocation["reason"];
  EXPECT_EQ(Strings(invocation["path"]), Texts{EntryText(report["records"][0])});

  const json &in = invocation["registersIn"];
  const json &out = invocation["registersOut"];
  EXPECT_EQ(in["ax"], "0x0E41");
  EXPECT_EQ(in["flags"], "0x0202") << "the caller runs with interrupts enabled";
  EXPECT_EQ(out["ax"], "0x0E43");
  for (const char *name : {"bx", "dx", "si", "di", "bp", "ds", "es", "flags"})
    EXPECT_EQ(out[name], in[name]) << name;
  const uint64_t handlerFlags = Hex(out["cx"]);
  EXPECT_EQ(handlerFlags & 0x0300, 0u) << "IF and TF are clear inside the handler";
  EXPECT_EQ(handlerFlags & 0x0002, 0x0002u);
}

TEST(Invoke, ARefusedRecordLeavesOnlyTheOriginalVector) {
  const json refused = {
      {"when", "before"}, {"number", "0x1C"}, {"handler", "null"}, {"length", 16}};
  const json report = RunInvoke({{"records", {refused}}}, {"--invoke", "0x1C"});
  const json &invocation = report["invocations"][0];
  EXPECT_EQ(Strings(invocation["path"]), Texts{Original(report, 0x1C)});
  EXPECT_EQ(invocation["end"], "return");
  EXPECT_EQ(invocation["instructions"], 2) << "the caller's INT and the BIOS's IRET alone";
}

// The driver's results are read before any invocation runs: a handler that
// clears its own vector's entry leaves the record installed on its chain as
// the driver left it, and shows its writes in its own invocation.
TEST(Invoke, AHandlersWritesAreItsOwnNotTheDriversResults) {
  // xor ax,ax; mov ds,ax; mov [0x70],ax; mov [0x72],ax (vector 0x1C); iret
  const json clearing = {{"when", "before"},
                         {"number", "0x1C"},
                         {"length", 16},
                         {"image", "00000000 31C0 8ED8 A37000 A37200 CF"}};
  const json report = RunInvoke({{"records", {clearing}}}, {"--invoke", "0x1C"});
  const json &record = report["records"][0];
  EXPECT_TRUE(record["installed"]);
  EXPECT_EQ(report["ivt"][0x1C]["segment"], EntryOf(Hex(record["block"]))["segment"]);
  ASSERT_EQ(report["chains"].size(), 1u);
  EXPECT_EQ(report["chains"][0]["copies"].size(), 1u);

  const json &invocation = report["invocations"][0];
  EXPECT_EQ(invocation["end"], "return");
  std::vector<uint64_t> written;
  for (const json &run : invocation["memoryWrites"])
    written.push_back(Hex(run["address"]));
  EXPECT_NE(std::find(written.begin(), written.end(), 0x70u), written.end())
      << invocation["memoryWrites"].dump();
}

// INT 1Bh from inside the 1Ch hook goes through the table to the 1Bh hook,
// which returns into the 1Ch hook, which then chains.
TEST(Invoke, ANestedIntGoesThroughTheVectorTable) {
  const json scenario = {
      {"records", {HandlerRecord("IretHandler", 0x1B), HandlerRecord("NestedIntHandler", 0x1C)}}};
  const json report = RunInvoke(scenario, {"--invoke", "0x1C"});
  const json &invocation = report["invocations"][0];
  EXPECT_EQ(Strings(invocation["path"]),
            (Texts{EntryText(report["records"][1]), EntryText(report["records"][0]),
                   Original(report, 0x1C)}));
  EXPECT_EQ(invocation["end"], "return");
}

// The copy lies in the shadow RAM, which the chipset keeps read-only for
// real-mode code: the handler's write into it is dropped and reported so.
// Without the BIOS's machine the region is plain memory and the byte sticks.
TEST(Invoke, AWriteIntoTheCopyIsDroppedInLockedShadowRam) {
  for (const bool bios : {true, false}) {
    const json report = RunInvoke(
        {{"machine", {{"bios", bios}}}, {"records", {HandlerRecord("SelfWriteHandler", 0x1C)}}},
        {"--invoke", "0x1C"});
    const json &invocation = report["invocations"][0];
    const uint64_t mark = Hex(report["records"][0]["block"]) + 0xF; // past the MOVs and the IRET
    EXPECT_EQ(invocation["end"], "return") << invocation["reason"];
    EXPECT_EQ(Hex(invocation["registersOut"]["ax"]) & 0xFF, bios ? 0x11u : 0x5Au);
    json expected = {{"address", HexText5(mark)}, {"bytes", "5A"}};
    if (bios)
      expected["dropped"] = true;
    EXPECT_EQ(invocation["memoryWrites"].back(), expected) << invocation["memoryWrites"];
  }
}

TEST(Invoke, ABytePutOnCom1ReachesTheSerialLine) {
  const json report =
      RunInvoke({{"records", {HandlerRecord("Com1Handler", 0x1C)}}}, {"--invoke", "0x1C:ax=0x41"});
  const json &invocation = report["invocations"][0];
  EXPECT_EQ(invocation["end"], "return") << invocation["reason"];
  EXPECT_EQ(Strings(invocation["path"]), Texts{EntryText(report["records"][0])});
  EXPECT_EQ(WrittenValues(invocation, 0x3F8), std::vector<uint64_t>{0x41});
  ASSERT_FALSE(invocation["portReads"].empty());
  EXPECT_EQ(Hex(invocation["portReads"][0]["port"]), 0x3FDu) << "the LSR is polled first";
  // As built, the driver sends nothing unless an assertion fails.
  EXPECT_EQ(report["serial"]["text"], "A");
}

// What a handler breaks is its invocation's, not the driver's: the 32-bit
// OUT to THR is listed with the access under invocations[0].
TEST(Invoke, TheRulesAHandlerBreaksBelongToItsInvocation) {
  const json report = RunInvoke({{"records", {HandlerRecord("WideWriteHandler", 0x1C)}}},
                                {"--invoke", "0x1C:ax=0x41"});
  EXPECT_EQ(report["deviceBreaches"], json::array());
  const json &breaches = report["invocations"][0]["breaches"];
  ASSERT_FALSE(breaches.empty());
  EXPECT_EQ(
      breaches[0],
      (json{{"device", "UART"},
            {"rule", "the registers are 8 bits wide"},
            {"access",
             {{"kind", "portWrite"}, {"address", "0x3F8"}, {"width", 32}, {"value", "0x00000041"}}},
            {"count", 1}}));
}

TEST(Invoke, AHandlerThatLoopsEndsAtTheInstructionLimit) {
  const json report = RunInvoke({{"records", {HandlerRecord("LoopHandler", 0x1C)}}},
                                {"--invoke", "0x1C", "--invoke-limit", "500"});
  const json &invocation = report["invocations"][0];
  EXPECT_EQ(invocation["end"], "limit");
  EXPECT_EQ(invocation["instructions"], 500);
  EXPECT_EQ(Strings(invocation["path"]), Texts{EntryText(report["records"][0])})
      << "a jump back to its own entry is no new step";
}

TEST(Invoke, TheReportHasTheDocumentedKeys) {
  const json report =
      RunInvoke({{"records", {HandlerRecord("Com1Handler", 0x1C)}}}, {"--invoke", "0x1C"});
  const json &invocation = report["invocations"][0];
  EXPECT_EQ(Strings([&] {
              json keys = json::array();
              for (const auto &[key, value] : invocation.items())
                keys.push_back(key);
              return keys;
            }()),
            (Texts{"breaches", "end", "instructions", "memoryWrites", "path", "portReads",
                   "portWrites", "reason", "registersIn", "registersOut", "truncated", "vector"}));
  EXPECT_EQ(invocation["portWrites"][0].size(), 3u) << "port, width, value";
  EXPECT_EQ(invocation["registersIn"].size(), 10u);
}

// The built-in scenario: its two hooks of 0x1C, newest first, as its chain
// draws them, then the original vector; what ./run --invoke 0x1C prints.
TEST(Invoke, TheDefaultScenarioWalksItsChain) {
  const ToolRun run = RunTool({"--invoke", "0x1C", "--json"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const json report = run.Json();
  json chain;
  for (const json &candidate : report["chains"]) {
    if (candidate["vector"] == 0x1C)
      chain = candidate;
  }
  ASSERT_EQ(chain["copies"].size(), 2u);
  Texts expected;
  for (const json &copy : chain["copies"])
    expected.push_back(copy["segment"].get<std::string>().substr(2) + ":" +
                       copy["offset"].get<std::string>().substr(2));
  expected.push_back(Original(report, 0x1C));
  EXPECT_EQ(Strings(report["invocations"][0]["path"]), expected);

  const ToolRun text = RunTool({"--invoke", "0x1C"});
  EXPECT_NE(text.out.find("    -> E003:0004  out 0x80 <- 0xE003\n"
                          "    -> E000:0004  out 0x80 <- 0xE000\n"
                          "    -> F000:0170 (original)\n"),
            std::string::npos)
      << text.out;
}

// The sample producer's handler as docs/examples/timer-tick.json installs
// it: the spinner character for tick count 0x10 lands on the text screen and
// the chain reaches the IRET the scenario placed at the original vector.
TEST(Invoke, TheTimerTickExampleTurnsTheSpinner) {
  const ToolRun run =
      RunTool({std::string(EXAMPLES_DIR) + "/timer-tick.json", "--json", "--invoke", "0x1C"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const json report = run.Json();
  const json &invocation = report["invocations"][0];
  EXPECT_EQ(invocation["end"], "return") << invocation["reason"];
  EXPECT_EQ(Strings(invocation["path"]),
            (Texts{EntryText(report["records"][0]), Original(report, 0x1C)}));
  // (0x10 >> 3) & 3 = 2: the third spinner character, row 0 column 79.
  EXPECT_EQ(invocation["memoryWrites"], json::parse(R"([{"address": "0xB809E", "bytes": "2D"}])"));
  EXPECT_TRUE(report["records"][0]["copyMatchesImage"]);
}

} // namespace
} // namespace test
