// Whole runs of the tool on its built-in default scenario: what it installs
// and refuses, what reaches the serial line, page 0 and the UART, the text
// report, and the printed scenario run from a file.
#include <filesystem>
#include <fstream>
#include <regex>

#include <unistd.h>

#include <gtest/gtest.h>

#include "ReportQuery.h"
#include "ToolRun.h"

namespace test {
namespace {

using nlohmann::json;

TEST(DefaultScenario, InstallsRefusesAndChains) {
  const json report = RunJson("");
  EXPECT_EQ(report["scenario"], "default");
  EXPECT_EQ(report["status"], "EFI_SUCCESS");
  const json &records = report["records"];
  ASSERT_EQ(records.size(), 4u);

  // Record 0 hooks 0x1C first: its link holds the vector from before.
  EXPECT_TRUE(records[0]["installed"]);
  EXPECT_EQ(records[0]["link"], Pointer(report["ivtBefore"][0x1C]));
  // Record 1 names vector 0x20: refused before its image was touched.
  EXPECT_FALSE(records[1]["installed"]);
  EXPECT_TRUE(records[1]["block"].is_null());
  EXPECT_TRUE(records[1]["imageUntouched"]);
  // Record 2 hooks 0x1C again and so links to record 0's copy.
  EXPECT_TRUE(records[2]["installed"]);
  EXPECT_EQ(records[2]["link"], EntryOf(Hex(records[0]["block"])));
  EXPECT_TRUE(records[3]["installed"]);
  for (int i : {0, 2, 3}) {
    EXPECT_TRUE(records[i]["copyMatchesImage"]) << i;
    EXPECT_FALSE(records[i]["imageUntouched"]) << i << ": the installer writes the link";
    EXPECT_EQ(Hex(records[i]["block"]) % 16, 0u);
  }

  EXPECT_EQ(Pointer(report["ivt"][0x1C]), EntryOf(Hex(records[2]["block"])));
  EXPECT_EQ(Pointer(report["ivt"][0x09]), EntryOf(Hex(records[3]["block"])));
  ExpectVectorsUnchangedExcept(report, {0x09, 0x1C});
  ASSERT_EQ(report["chains"].size(), 2u);
  const json &chain = report["chains"][1];
  EXPECT_EQ(chain["vector"], 0x1C);
  EXPECT_EQ(chain["copies"],
            json::array({EntryOf(Hex(records[2]["block"])), EntryOf(Hex(records[0]["block"]))}));
  EXPECT_EQ(chain["original"], Pointer(report["ivtBefore"][0x1C]));

  const json &calls = report["legacyBiosCalls"];
  ASSERT_EQ(calls.size(), 6u);
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i]["call"], i % 2 == 0 ? "GetLegacyRegion" : "CopyLegacyRegion");
    EXPECT_EQ(calls[i]["status"], "EFI_SUCCESS");
  }
  EXPECT_EQ(report["blocks"].size(), 3u);
}

TEST(DefaultScenario, SerialLinePageZeroAndUart) {
  const json report = RunJson("");
  const json &serial = report["serial"];
  EXPECT_TRUE(Contains(report, "Install Interrupt[1C] - E000:0004 l=0030\r\n"));
  EXPECT_TRUE(Contains(report, "LegacyInterrupt->Number < 0x20\r\n"));
  EXPECT_EQ(serial["bytes"], serial["text"].get<std::string>().size());
  EXPECT_EQ(serial["overruns"], 0);
  EXPECT_GT(serial["utilization"].get<double>(), 0.0);
  EXPECT_LE(serial["utilization"].get<double>(), 1.0);
  uint64_t previous = 0;
  for (const json &line : serial["lines"]) {
    EXPECT_GE(line["timeNs"].get<uint64_t>(), previous);
    previous = line["timeNs"];
    EXPECT_EQ(line["text"].get<std::string>().find('\r'), std::string::npos);
  }

  // Each notification opens page 0 and closes it again, flushing each time.
  // The vectors written through the entry leave it accessed and dirty.
  const json &pageZero = report["pageZero"];
  EXPECT_EQ(pageZero["before"], "0x0000000000000000");
  EXPECT_EQ(pageZero["after"], "0x0000000000000060");
  EXPECT_EQ(pageZero["afterBits"], (json{{"count", 0}, {"present", false}, {"writable", false}}));
  EXPECT_EQ(pageZero["flushes"], 2 * CountSteps(report, "Notification"));
  EXPECT_EQ(pageZero["flushAddresses"].size(), pageZero["flushes"].get<size_t>());
  EXPECT_EQ(report["breakpoints"], 0);
  EXPECT_EQ(report["deviceBreaches"], json::array());

  // CMOS 0x6F = 0 selects 115200 bit/s: divisor 1, 8 data bits, no parity,
  // FIFOs on (PcdUartFifoControl 0x07 masked to 0x01).
  EXPECT_EQ(report["uart"]["lcr"], "0x03");
  EXPECT_EQ(report["uart"]["divisor"], "0x0001");
  EXPECT_EQ(report["uart"]["fcr"], "0x01");
  EXPECT_EQ(report["uart"]["fcrWritten"], "0x01");
  EXPECT_EQ(report["uart"]["mcr"], "0x00");
  EXPECT_GT(report["accessCounts"]["port"].get<uint64_t>(), serial["bytes"].get<uint64_t>());
  EXPECT_EQ(report["accessCounts"]["mmio"], 0);
  EXPECT_GE(report["accessCounts"]["pci"], 1) << "the LPC bridge is configured through 0xCF8";
}

TEST(DefaultScenario, TextReportAsRunPrintsIt) {
  const ToolRun run = RunTool({});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  for (const char *text :
       {"image entry status EFI_SUCCESS", "  0x1C: E003:0004 -> E000:0004 -> F000:0170 (original)",
        "  0x1C  F000:0170 -> E003:0004", "  0xE0000  0x30 bytes",
        "  before  0x0000000000000000  count 0  P 0  RW 0", "Breakpoints: 0"}) {
    EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
  }
  EXPECT_TRUE(std::regex_search(
      run.out,
      std::regex(R"(\n  \[ +[0-9]+\.[0-9]{6} ms\] Install Interrupt\[1C\] - E000:0004 l=0030\n)")));
}

TEST(DefaultScenario, PrintedDefaultRunsLikeTheBuiltIn) {
  const ToolRun shown = RunTool({"--default-scenario"});
  ASSERT_EQ(shown.exitStatus, 0);
  const auto path = std::filesystem::temp_directory_path() /
                    ("legacy-hook-sim-default-" + std::to_string(::getpid()) + ".json");
  std::ofstream(path) << shown.out;
  const ToolRun fromFile = RunTool({path.string(), "--json"});
  std::filesystem::remove(path);
  ASSERT_EQ(fromFile.exitStatus, 0) << fromFile.err;
  const json builtIn = RunJson("");
  const json file = fromFile.Json();
  for (const char *key : {"status", "ivt", "records", "chains", "blocks", "pageZero", "uart"})
    EXPECT_EQ(file[key], builtIn[key]) << key;
  EXPECT_EQ(file["serial"]["text"], builtIn["serial"]["text"]);
}

} // namespace
} // namespace test
