// Scenario files that change the machine around the installer: the UART
// (stuck, behind PCI bridges, FIFOs turned off) and the mapping of page 0.
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "ReportQuery.h"
#include "ToolRun.h"

namespace test {
namespace {

using nlohmann::json;

TEST(Machine, AStuckUartCostsTimeButNeverStopsTheInstaller) {
  const json report = RunJson("stuck-uart.json");
  EXPECT_EQ(report["status"], "EFI_SUCCESS");
  EXPECT_EQ(report["serial"]["bytes"], 0);
  EXPECT_TRUE(report["records"][0]["installed"]);
}

TEST(Machine, PciUartBehindTwoBridgesCarriesTheMessages) {
  const json report = RunJson("pci-uart.json");
  EXPECT_EQ(report["uart"]["placement"], "PCI 2:0.0");
  EXPECT_TRUE(Contains(report, "Install Interrupt[1C] - E000:0004 l=0030\r\n"));
  EXPECT_GT(report["accessCounts"]["pci"], 1);
  EXPECT_EQ(report["serial"]["overruns"], 0);
  // The bridge and the UART woke from D3hot and were left alone meanwhile.
  EXPECT_EQ(report["deviceBreaches"], json::array());
}

// The path names a bridge at 0:1D.0 that is not there. Every configuration
// access to it the trace shows, but for the presence probe of its vendor
// ID, is a rule broken, and the report lists each with its access.
TEST(Machine, EveryAccessToAnAbsentFunctionInTheTraceIsInTheReport) {
  const std::string trace = ::testing::TempDir() + "absent-bridge.trace";
  const ToolRun run = RunTool({Scenario("absent-bridge.json"), "--json", "--trace", trace});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  std::ifstream file(trace);
  const std::regex absent(R"(mmio-(read|write)(\d+) 0x800e8([0-9a-f]{3}) )");
  size_t accesses = 0;
  for (std::string line; std::getline(file, line);) {
    std::smatch match;
    if (std::regex_search(line, match, absent))
      accesses += !(match[1] == "read" && match[3] == "000" && match[2] != "8");
  }
  std::filesystem::remove(trace);
  const json report = run.Json();
  size_t listed = 0;
  for (const json &breach : report["deviceBreaches"]) {
    const uint64_t address = Hex(breach["access"]["address"]);
    listed += breach["device"] == "PCI" && address >> 12 == 0x800E8;
  }
  EXPECT_EQ(listed, accesses);
}

TEST(Machine, FifosTurnedOffByOthersStopTheOutputAndShowAtTheEnd) {
  const json report = RunJson("fifo-off.json");
  // "GetLegacyRegion...\r\n" is 20 bytes: the first burst of 16 leaves, the
  // IIR read before the second finds the FIFOs off.
  EXPECT_EQ(report["serial"]["text"], "GetLegacyRegion.");
  EXPECT_EQ(report["uart"]["fcr"], "0x00");
  EXPECT_EQ(report["uart"]["fcrWritten"], "0x01");
  EXPECT_TRUE(report["records"][0]["installed"]);
}

// Bytes a scenario places in the legacy region are the firmware's there,
// as a handler a vector points at is: no block is handed out over them.
TEST(Machine, MemoryPlacedInTheLegacyRegionIsNeverHandedOut) {
  const json report = RunJson("legacy-region-memory.json");
  // 20 bytes at 0xE0000; the next 16-byte boundary is 0xE0020.
  EXPECT_EQ(report["records"][0]["block"], "0xE0020");
  EXPECT_TRUE(report["records"][0]["installed"]);
}

// A memory-mapped base is taken with PcdUartUseMmio, whichever of the two
// the tool applies first: the settings are checked together, as a variant's.
TEST(Machine, MmioUartSettingsAreCheckedTogether) {
  const json report = RunJson("mmio-uart.json");
  EXPECT_EQ(report["status"], "EFI_SUCCESS");
  EXPECT_EQ(report["uart"]["placement"], "MMIO 0xFEDC0000");
  EXPECT_GT(report["accessCounts"]["mmio"], 0);
}

TEST(Machine, LargePageHasNoEntryOfItsOwn) {
  const json report = RunJson("large-page.json");
  EXPECT_EQ(report["pageZero"]["mapping"], "2m");
  EXPECT_TRUE(report["pageZero"]["before"].is_null());
  EXPECT_TRUE(report["pageZero"]["after"].is_null());
  EXPECT_EQ(report["pageZero"]["flushes"], 0);
  EXPECT_TRUE(report["records"][0]["installed"]);
}

// A timer that never counts cannot hold a stuck UART's waits for ever; the
// timer is left to the firmware as it found it.
TEST(Machine, AStoppedTimerStillEndsTheWaitsOfAStuckUart) {
  const json report = RunJson("timer-stopped.json");
  EXPECT_EQ(report["status"], "EFI_SUCCESS");
  EXPECT_EQ(report["serial"]["bytes"], 0);
  EXPECT_TRUE(report["records"][0]["installed"]);
  EXPECT_EQ(report["deviceBreaches"], json::array());
}

// An earlier stage left the UART at 2400 bit/s with 16 bytes queued: they
// leave at that rate before the UART is reprogrammed for the CMOS rate.
TEST(Machine, BytesAnEarlierStageQueuedLeaveBeforeReprogramming) {
  const json report = RunJson("slow-uart-queued.json");
  EXPECT_EQ(report["status"], "EFI_SUCCESS");
  const std::string text = report["serial"]["text"];
  EXPECT_EQ(text.substr(0, 17), std::string(16, '~') + "G");
  EXPECT_EQ(report["uart"]["divisor"], "0x0001");
  EXPECT_EQ(report["uart"]["lcr"], "0x03");
  EXPECT_EQ(report["deviceBreaches"], json::array());
}

// Other software puts the PCI UART back into D3hot after two bursts; its
// wake resets it, and the driver programs the line again before going on.
TEST(Machine, APciUartResetByItsWakeIsProgrammedAgain) {
  const json report = RunJson("pci-uart-sleeps.json");
  EXPECT_TRUE(Contains(report, "Install Interrupt[1C] - E000:0004 l=0030\r\n"));
  EXPECT_EQ(report["uart"]["lcr"], "0x03");
  EXPECT_EQ(report["uart"]["divisor"], "0x000C");
  EXPECT_EQ(report["serial"]["overruns"], 0);
  EXPECT_EQ(report["deviceBreaches"], json::array());
}

// An upper entry on the way to address 0 is not present: the take fails,
// and the installer neither writes to the unmapped page nor drops.
TEST(Machine, UnmappedPageZeroInstallsNothingAndFaultsNothing) {
  const json report = RunJson("unmapped-page-zero.json");
  EXPECT_EQ(report["status"], "EFI_SUCCESS");
  EXPECT_EQ(report["pageZero"]["mapping"], "unmapped");
  EXPECT_EQ(report["pageZero"]["before"], report["pageZero"]["after"]);
  EXPECT_EQ(report["pageZero"]["flushes"], 0);
  EXPECT_FALSE(report["records"][0]["installed"]);
  EXPECT_EQ(report["deviceBreaches"], json::array());
}

} // namespace
} // namespace test
