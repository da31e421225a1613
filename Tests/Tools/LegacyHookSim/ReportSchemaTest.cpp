// The JSON report's keys and value forms, the scenario that sets every key,
// and the start-up steps the report lists.
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ReportQuery.h"
#include "ToolRun.h"

namespace test {
namespace {

using nlohmann::json;

std::vector<std::string> Keys(const json &object) {
  std::vector<std::string> keys;
  for (const auto &[key, value] : object.items())
    keys.push_back(key);
  return keys; // nlohmann keeps object keys sorted
}

bool IsHexText(const json &value) {
  return value.is_string() && std::regex_match(value.get<std::string>(), std::regex("0x[0-9A-F]+"));
}

// The keys and value forms docs/scenarios.md gives for the --json report.
TEST(JsonReport, HasTheDocumentedSchema) {
  const json report = RunJson("every-key.json");
  using Names = std::vector<std::string>;
  EXPECT_EQ(Keys(report),
            (Names{"accessCounts", "blocks", "breakpoints", "chains", "deviceBreaches", "idle",
                   "invocations", "ivt", "ivtBefore", "legacyBiosCalls", "pageZero", "records",
                   "scenario", "serial", "status", "steps", "uart"}));
  EXPECT_EQ(Keys(report["records"][0]),
            (Names{"block", "copyMatchesImage", "imageUntouched", "installed", "length", "link",
                   "number", "published", "when"}));
  EXPECT_EQ(Keys(report["serial"]),
            (Names{"bytes", "elapsedNs", "lines", "overruns", "text", "utilization"}));
  EXPECT_EQ(Keys(report["pageZero"]), (Names{"after", "afterBits", "before", "beforeBits",
                                             "flushAddresses", "flushes", "mapping"}));
  EXPECT_EQ(Keys(report["pageZero"]["beforeBits"]), (Names{"count", "present", "writable"}));
  EXPECT_EQ(Keys(report["uart"]),
            (Names{"divisor", "fcr", "fcrWritten", "lcr", "mcr", "placement", "present"}));
  EXPECT_EQ(Keys(report["accessCounts"]), (Names{"memory", "mmio", "pci", "port"}));
  EXPECT_EQ(Keys(report["steps"][0]), (Names{"depth", "detail", "injected", "name", "status"}));
  EXPECT_EQ(Keys(report["legacyBiosCalls"][0]),
            (Names{"address", "call", "injected", "size", "status"}));
  EXPECT_EQ(Keys(report["chains"][0]), (Names{"copies", "loops", "original", "vector"}));
  EXPECT_EQ(Keys(report["blocks"][0]), (Names{"address", "size"}));

  for (const json &entry : report["ivt"]) {
    EXPECT_TRUE(entry["vector"].is_number_unsigned());
    EXPECT_TRUE(IsHexText(entry["segment"]) && IsHexText(entry["offset"])) << entry;
  }
  for (const json &record : report["records"]) {
    EXPECT_TRUE(IsHexText(record["number"]) && IsHexText(record["length"])) << record;
    EXPECT_TRUE(record["block"].is_null() || IsHexText(record["block"])) << record;
  }
  for (const char *key : {"lcr", "divisor", "fcr", "mcr"})
    EXPECT_TRUE(IsHexText(report["uart"][key])) << key;
  EXPECT_TRUE(IsHexText(report["pageZero"]["before"]) && IsHexText(report["pageZero"]["after"]));
  EXPECT_TRUE(report["pageZero"]["flushes"].is_number_unsigned());
  for (const json &call : report["legacyBiosCalls"])
    EXPECT_TRUE(IsHexText(call["address"]) && IsHexText(call["size"])) << call;
}

TEST(EveryKey, TheDocumentedExamplesTogetherRun) {
  const json report = RunJson("every-key.json");
  EXPECT_EQ(report["status"], "EFI_SUCCESS");
  EXPECT_EQ(Pointer(report["ivtBefore"][0x1C]),
            (json{{"segment", "0xF000"}, {"offset", "0xFF53"}}));
  EXPECT_EQ(Pointer(report["ivtBefore"][9]), (json{{"segment", "0xC800"}, {"offset", "0x0010"}}));
  EXPECT_EQ(report["uart"]["placement"], "PCI 2:0.0");
  // Earlier firmware programmed the UART at 9600 bit/s, as CMOS asks, FIFOs
  // on: the driver leaves it so and never writes FCR.
  EXPECT_EQ(report["uart"]["divisor"], "0x000C");
  EXPECT_EQ(report["uart"]["fcr"], "0x01");
  EXPECT_TRUE(report["uart"]["fcrWritten"].is_null());
  // Bit 63 of the page-zero entry is neither counted nor changed; the
  // vectors written through the entry set its accessed and dirty bits.
  EXPECT_EQ(report["pageZero"]["before"], "0x8000000000000000");
  EXPECT_EQ(report["pageZero"]["after"], "0x8000000000000060");
  std::vector<bool> installed;
  for (const json &record : report["records"])
    installed.push_back(record["installed"]);
  EXPECT_EQ(installed, (std::vector<bool>{true, true, false, false, false}));
}

// The library constructors and the module entry, each with its status, in
// the order the image entry runs them; the entry's calls nest below it.
TEST(StartupSteps, ListTheConstructorsAndTheEntryWithTheirStatuses) {
  const struct {
    const char *file;
    const char *serialStatus;
  } cases[] = {
      {"", "EFI_SUCCESS"},
      // Bridge walks stop at a secondary bus of 0: no UART, and the
      // serial port's constructor says so.
      {"unconfigured-bridge.json", "EFI_DEVICE_ERROR"},
  };
  for (const auto &c : cases) {
    const json report = RunJson(c.file);
    std::vector<std::string> startup;
    for (const json &step : report["steps"]) {
      if (step["name"] != "InstallProtocolInterface" || step["depth"] != 0)
        startup.push_back(step["name"].get<std::string>() + "@" +
                          std::to_string(step["depth"].get<int>()) + "=" + step["status"].dump());
      if (startup.size() == 6)
        break;
    }
    EXPECT_EQ(startup, (std::vector<std::string>{
                           "SerialPortInitialize@0=\"" + std::string(c.serialStatus) + "\"",
                           "PlatformHookSerialPortInitialize@1=\"EFI_SUCCESS\"",
                           "UefiBootServicesTableLibConstructor@0=\"EFI_SUCCESS\"",
                           "UefiRuntimeServicesTableLibConstructor@0=\"EFI_SUCCESS\"",
                           "LegacyInterruptHookEntry@0=\"EFI_SUCCESS\"",
                           "LocateProtocol@1=\"EFI_SUCCESS\""}))
        << c.file;
    EXPECT_TRUE(report["records"][0]["installed"]) << c.file;
  }
}

} // namespace
} // namespace test
