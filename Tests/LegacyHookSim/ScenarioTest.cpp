// Whole runs of the tool on the default scenario and on the scenario files
// for the main cases, asserting on its JSON report, text report and trace.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <unistd.h>

#include <gtest/gtest.h>

#include "ToolRun.h"

namespace lhs::test {
namespace {

using nlohmann::json;

// Base 16 lets stoull accept the "0x" prefix, so "0xE0030" gives 0xE0030. A null, such as the
// block of a refused record, throws and fails the test.
uint64_t Hex(const json &text) {
  return std::stoull(text.get<std::string>(), nullptr, 16);
}

// The far pointer of a copy's entry: segment = block / 16, offset 4.
json EntryOf(uint64_t block) {
  // Room for "0x", four digits and the terminator, which is enough for any block below 1 MiB:
  // 0xE0030 >> 4 prints as "0xE003".
  char segment[8];
  std::snprintf(segment, sizeof segment, "0x%04llX", static_cast<unsigned long long>(block >> 4));
  return {{"segment", segment}, {"offset", "0x0004"}};
}

// Vector table entries also carry their vector number. Keeping just the two address parts lets
// them compare equal to links and to EntryOf results.
json Pointer(const json &entry) {
  return {{"segment", entry["segment"]}, {"offset", entry["offset"]}};
}

// Searches the raw serial text, in which line ends are still CR LF.
bool Contains(const json &report, const std::string &text) {
  return report["serial"]["text"].get<std::string>().find(text) != std::string::npos;
}

// Checks both directions: a listed vector must differ from its value before the run, and an
// unlisted one must not. An empty list therefore demands an untouched table. The size assertion
// leaves just this helper when it fails, and the calling test goes on.
void ExpectVectorsUnchangedExcept(const json &report, std::vector<unsigned> changed) {
  ASSERT_EQ(report["ivt"].size(), 32u);
  for (unsigned vector = 0; vector < 32; ++vector) {
    const bool expectChange = std::find(changed.begin(), changed.end(), vector) != changed.end();
    EXPECT_EQ(report["ivt"][vector]["vector"], vector);
    EXPECT_EQ(Pointer(report["ivt"][vector]) != Pointer(report["ivtBefore"][vector]), expectChange)
        << "vector " << vector;
  }
}

// Counts steps at any nesting depth, since only the name is compared.
size_t CountSteps(const json &report, const std::string &name) {
  return std::count_if(report["steps"].begin(), report["steps"].end(),
                       [&](const json &step) { return step["name"] == name; });
}

// Four records cover a first hook, a refusal, a second hook on the same vector and a hook on
// another one. The expected links are computed from the reported blocks, so the test doesn't
// depend on where the blocks were placed.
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
  // Record 1 is left out because it was refused and has no copy to compare.
  for (int i : {0, 2, 3}) {
    EXPECT_TRUE(records[i]["copyMatchesImage"]) << i;
    EXPECT_FALSE(records[i]["imageUntouched"]) << i << ": the installer writes the link";
    // A remainder would be lost in the segment, and the far pointer would then miss the copy's
    // entry.
    EXPECT_EQ(Hex(records[i]["block"]) % 16, 0u);
  }

  // The table names the newest copy for 0x1C, record 2's; record 0's is reachable only through the
  // link.
  EXPECT_EQ(Pointer(report["ivt"][0x1C]), EntryOf(Hex(records[2]["block"])));
  EXPECT_EQ(Pointer(report["ivt"][0x09]), EntryOf(Hex(records[3]["block"])));
  ExpectVectorsUnchangedExcept(report, {0x09, 0x1C});
  ASSERT_EQ(report["chains"].size(), 2u);
  const json &chain = report["chains"][1];
  EXPECT_EQ(chain["vector"], 0x1C);
  // Copies are listed in the order an interrupt passes through them, newest first, ending at the
  // vector from before the run.
  EXPECT_EQ(chain["copies"],
            json::array({EntryOf(Hex(records[2]["block"])), EntryOf(Hex(records[0]["block"]))}));
  EXPECT_EQ(chain["original"], Pointer(report["ivtBefore"][0x1C]));

  const json &calls = report["legacyBiosCalls"];
  // Three installed records make one region request and one copy each. The refused record adds no
  // call, so even indexes are requests and odd ones copies.
  ASSERT_EQ(calls.size(), 6u);
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i]["call"], i % 2 == 0 ? "GetLegacyRegion" : "CopyLegacyRegion");
    EXPECT_EQ(calls[i]["status"], "EFI_SUCCESS");
  }
  EXPECT_EQ(report["blocks"].size(), 3u);
}

// Looks at the default run from the machine's side: what left the serial port, what happened to
// the page-zero entry and how the UART was left.
TEST(DefaultScenario, SerialLinePageZeroAndUart) {
  const json report = RunJson("");
  const json &serial = report["serial"];
  EXPECT_TRUE(Contains(report, "Install Interrupt[1C] - E000:0004 l=0030\r\n"));
  EXPECT_TRUE(Contains(report, "LegacyInterrupt->Number < 0x20\r\n"));
  // The count includes the CR and LF of each line, as does the raw text.
  EXPECT_EQ(serial["bytes"], serial["text"].get<std::string>().size());
  EXPECT_EQ(serial["overruns"], 0);
  EXPECT_GT(serial["utilization"].get<double>(), 0.0);
  EXPECT_LE(serial["utilization"].get<double>(), 1.0);
  uint64_t previous = 0;
  for (const json &line : serial["lines"]) {
    // Equal times are allowed; a line may not be stamped earlier than the one before it.
    EXPECT_GE(line["timeNs"].get<uint64_t>(), previous);
    previous = line["timeNs"];
    // The split lines have lost their CR, unlike the raw text checked above.
    EXPECT_EQ(line["text"].get<std::string>().find('\r'), std::string::npos);
  }

  // Each notification opens page 0 and closes it again, flushing each time.
  const json &pageZero = report["pageZero"];
  EXPECT_EQ(pageZero["before"], "0x0000000000000000");
  EXPECT_EQ(pageZero["after"], "0x0000000000000000");
  EXPECT_EQ(pageZero["afterBits"], (json{{"count", 0}, {"present", false}, {"writable", false}}));
  // Opening and closing make two flushes per notification, so the expected number follows the
  // scenario and isn't fixed here.
  EXPECT_EQ(pageZero["flushes"], 2 * CountSteps(report, "Notification"));
  EXPECT_EQ(pageZero["flushAddresses"].size(), pageZero["flushes"].get<size_t>());
  EXPECT_EQ(report["breakpoints"], 0);
  EXPECT_EQ(report["cpuBreaches"], json::array());

  // CMOS 0x6F = 0 selects 115200 bit/s: divisor 1, 8 data bits, no parity,
  // FIFOs on (PcdUartFifoControl 0x07 masked to 0x01).
  EXPECT_EQ(report["uart"]["lcr"], "0x03");
  EXPECT_EQ(report["uart"]["divisor"], "0x0001");
  EXPECT_EQ(report["uart"]["fcr"], "0x01");
  EXPECT_EQ(report["uart"]["fcrWritten"], "0x01");
  EXPECT_EQ(report["uart"]["mcr"], "0x00");
  EXPECT_EQ(report["uart"]["breaches"], json::array());
  // Each byte sent takes a port write of its own, and setup and status polling come on top, so the
  // count must be strictly larger.
  EXPECT_GT(report["accessCounts"]["port"].get<uint64_t>(), serial["bytes"].get<uint64_t>());
  EXPECT_EQ(report["accessCounts"]["mmio"], 0);
  EXPECT_GE(report["accessCounts"]["pci"], 1) << "the LPC bridge is configured through 0xCF8";
}

// The fixed addresses follow from the first block: 0x30 bytes at 0xE0000 put the next one at
// 0xE0030, hence segment E003. The newest copy, E003:0004, stands in the vector table and links to
// E000:0004, which links to the original handler.
TEST(DefaultScenario, TextReportAsRunPrintsIt) {
  const ToolRun run = RunTool({});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  for (const char *text :
       {"image entry status EFI_SUCCESS", "  0x1C: E003:0004 -> E000:0004 -> F000:0170 (original)",
        "  0x1C  F000:0170 -> E003:0004", "  0xE0000  0x30 bytes",
        "  before  0x0000000000000000  count 0  P 0  RW 0", "Breakpoints: 0"}) {
    EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
  }
  // The time stamp is matched by its form, milliseconds with six decimals, so that the test
  // doesn't fix a particular time.
  EXPECT_TRUE(std::regex_search(
      run.out,
      std::regex(R"(\n  \[ +[0-9]+\.[0-9]{6} ms\] Install Interrupt\[1C\] - E000:0004 l=0030\n)")));
}

// Feeds the printed scenario back in as a file. A setting lost or altered in printing would show
// as a difference in the outcome.
TEST(DefaultScenario, PrintedDefaultRunsLikeTheBuiltIn) {
  const ToolRun shown = RunTool({"--default-scenario"});
  ASSERT_EQ(shown.exitStatus, 0);
  // The process id keeps test processes running side by side from sharing the file.
  const auto path = std::filesystem::temp_directory_path() /
                    ("legacy-hook-sim-default-" + std::to_string(::getpid()) + ".json");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the tool opens it.
  std::ofstream(path) << shown.out;
  const ToolRun fromFile = RunTool({path.string(), "--json"});
  // Removed before the assertion, which would otherwise leave the file behind when it fails.
  std::filesystem::remove(path);
  ASSERT_EQ(fromFile.exitStatus, 0) << fromFile.err;
  const json builtIn = RunJson("");
  const json file = fromFile.Json();
  // Compares outcomes key by key; the scenario name, for one, isn't among them.
  for (const char *key : {"status", "ivt", "records", "chains", "blocks", "pageZero", "uart"})
    EXPECT_EQ(file[key], builtIn[key]) << key;
  EXPECT_EQ(file["serial"]["text"], builtIn["serial"]["text"]);
}

// Four records fail, each in its own way, and the fifth must still install. This shows that one
// failure neither ends the notification nor disturbs another vector.
TEST(Faults, EachUnusableBlockOrCallLeavesItsVectorAlone) {
  const json report = RunJson("faults.json");
  EXPECT_EQ(report["status"], "EFI_SUCCESS");
  const json &records = report["records"];
  ASSERT_EQ(records.size(), 5u);
  for (int i = 0; i < 4; ++i)
    EXPECT_FALSE(records[i]["installed"]) << i;
  EXPECT_TRUE(records[4]["installed"]);
  ExpectVectorsUnchangedExcept(report, {0x0C});

  EXPECT_TRUE(Contains(report, "((UINTN) NewHandler & 0xF) == 0"));          // misaligned block
  EXPECT_TRUE(Contains(report, "ASSERT_EFI_ERROR (Status = Device Error)")); // copy failed
  EXPECT_TRUE(Contains(report, "((UINTN) NewHandler + LegacyInterrupt->Length) <= 0x100000"));
  EXPECT_TRUE(Contains(report, "LegacyInterrupt != ((void *) 0)")); // null interface
  // This record got a null interface, so there was no image to write a link into.
  EXPECT_TRUE(records[3]["imageUntouched"]);

  // Nothing is copied into an unusable block: two copies were asked for.
  const json &calls = report["legacyBiosCalls"];
  // An "!" marks an injected result. Record 0 stops at its misaligned block, record 1 at the
  // failed copy and record 2 at a block reaching past 0x100000. Record 3 fails before any legacy
  // call, and record 4 makes the final undisturbed pair.
  std::vector<std::string> sequence;
  for (const json &call : calls)
    sequence.push_back(call["call"].get<std::string>() + (call["injected"] ? "!" : ""));
  EXPECT_EQ(sequence,
            (std::vector<std::string>{"GetLegacyRegion!", "GetLegacyRegion", "CopyLegacyRegion!",
                                      "GetLegacyRegion!", "GetLegacyRegion", "CopyLegacyRegion"}));
  // The null interface came from HandleProtocol, so its injection shows among the steps and not
  // among the legacy calls.
  const auto injected =
      std::count_if(report["steps"].begin(), report["steps"].end(), [](const json &step) {
        return step["name"] == "HandleProtocol" && step["injected"];
      });
  EXPECT_EQ(injected, 1);
}

// Both scenarios make the entry point fail before it can serve a record. The failure must appear
// as the reported image status and in an assertion line, with memory and vectors left alone.
TEST(EntryStatus, IsTheImageStatusAndTheToolStillSucceeds) {
  const struct {
    const char *file;
    const char *status;
  } cases[] = {
      {"no-legacy-bios.json", "EFI_NOT_FOUND"},
      {"registration-fails.json", "EFI_OUT_OF_RESOURCES"},
  };
  for (const auto &c : cases) {
    const json report = RunJson(c.file);
    EXPECT_EQ(report["status"], c.status) << c.file;
    EXPECT_FALSE(report["records"][0]["installed"]) << c.file;
    EXPECT_TRUE(report["records"][0]["imageUntouched"]) << c.file;
    EXPECT_EQ(report["legacyBiosCalls"], json::array()) << c.file;
    EXPECT_TRUE(Contains(report, "!EFI_ERROR (Status)")) << c.file;
    // The empty list demands that all 32 vectors keep their values.
    ExpectVectorsUnchangedExcept(report, {});
    // No registration is left behind, so a later record finds nobody.
    EXPECT_EQ(CountSteps(report, "Notification"), 0u) << c.file;
  }
}

// Uses numbers and lengths that would look acceptable if cut to 32 bits, next to the largest
// values that are accepted.
TEST(Limits, AreTestedOnAll64BitsAndReportedExactly) {
  const json report = RunJson("limits.json");
  const json &records = report["records"];
  ASSERT_EQ(records.size(), 7u);
  // The low 32 bits of this number are 1, which would pass a check against 0x20 after truncation.
  EXPECT_EQ(records[0]["number"], "0x100000001");
  EXPECT_EQ(records[6]["number"], "0xFFFFFFFFFFFFFFFF");
  EXPECT_EQ(records[6]["length"], "0xFFFFFFFFFFFFFFFF");
  // A record of Length 0 still has a handler of its own: only the record
  // published with a null one fails the handler check.
  const std::string text = report["serial"]["text"];
  const std::string handlerCheck = "LegacyInterrupt->Handler != ((void *) 0)";
  // First and last occurrence at the same place means at most one. As that also holds when there
  // is none, the next check rules out npos.
  EXPECT_EQ(text.find(handlerCheck), text.rfind(handlerCheck)) << text;
  EXPECT_NE(text.find(handlerCheck), std::string::npos) << text;
  // Only 0x1F with 0x1FFFF bytes, the largest accepted, is installed.
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i]["installed"], i == 1) << i;
    EXPECT_EQ(records[i]["imageUntouched"], i != 1) << i;
  }
  // The block ends at 0xE0000 + 0x1FFFF = 0xFFFFF, still below 1 MiB.
  EXPECT_EQ(report["blocks"], json::array({{{"address", "0xE0000"}, {"size", "0x1FFFF"}}}));
  ExpectVectorsUnchangedExcept(report, {0x1F});
}

// A record that appears while another is being installed must be picked up, but not handled a
// second time by a later notification.
TEST(InNotification, RecordsPublishedDuringInstallationAreInstalledOnce) {
  const json report = RunJson("in-notification.json");
  const json &records = report["records"];
  for (const json &record : records) {
    EXPECT_TRUE(record["published"]);
    EXPECT_TRUE(record["installed"]);
  }
  // Both hook the same vector, so the later one links to the earlier one's copy.
  EXPECT_EQ(records[1]["link"], EntryOf(Hex(records[0]["block"])));
  // Six calls are three pairs of request and copy. Installing a record twice would add another
  // pair.
  EXPECT_EQ(report["legacyBiosCalls"].size(), 6u);
}

// The port never takes a byte, so the messages are lost; the hook must be installed all the same.
TEST(Machine, AStuckUartCostsTimeButNeverStopsTheInstaller) {
  const json report = RunJson("stuck-uart.json");
  EXPECT_EQ(report["status"], "EFI_SUCCESS");
  EXPECT_EQ(report["serial"]["bytes"], 0);
  EXPECT_TRUE(report["records"][0]["installed"]);
}

// The placement reads bus, device and function. Bus 2 is reached only after both bridges, which
// takes more than one configuration access.
TEST(Machine, PciUartBehindTwoBridgesCarriesTheMessages) {
  const json report = RunJson("pci-uart.json");
  EXPECT_EQ(report["uart"]["placement"], "PCI 2:0.0");
  EXPECT_TRUE(Contains(report, "Install Interrupt[1C] - E000:0004 l=0030\r\n"));
  EXPECT_GT(report["accessCounts"]["pci"], 1);
  EXPECT_EQ(report["serial"]["overruns"], 0);
}

TEST(Machine, FifosTurnedOffByOthersStopTheOutputAndShowAtTheEnd) {
  const json report = RunJson("fifo-off.json");
  // "GetLegacyRegion...\r\n" is 20 bytes: the first burst of 16 leaves, the
  // IIR read before the second finds the FIFOs off.
  EXPECT_EQ(report["serial"]["text"], "GetLegacyRegion.");
  // fcr is the register's state at the end and fcrWritten the driver's own last write; their
  // difference shows that something else changed it.
  EXPECT_EQ(report["uart"]["fcr"], "0x00");
  EXPECT_EQ(report["uart"]["fcrWritten"], "0x01");
  EXPECT_TRUE(report["records"][0]["installed"]);
}

// With page 0 inside a 2 MiB mapping there is no separate entry to open or close. Hence the values
// are null and nothing is flushed, yet the installation goes through.
TEST(Machine, LargePageHasNoEntryOfItsOwn) {
  const json report = RunJson("large-page.json");
  EXPECT_EQ(report["pageZero"]["mapping"], "2m");
  EXPECT_TRUE(report["pageZero"]["before"].is_null());
  EXPECT_TRUE(report["pageZero"]["after"].is_null());
  EXPECT_EQ(report["pageZero"]["flushes"], 0);
  EXPECT_TRUE(report["records"][0]["installed"]);
}

// Returns names without values, so a schema check can compare a whole object at once.
std::vector<std::string> Keys(const json &object) {
  std::vector<std::string> keys;
  for (const auto &[key, value] : object.items())
    keys.push_back(key);
  return keys; // nlohmann keeps object keys sorted
}

bool IsHexText(const json &value) {
  // The entire text must match, with upper-case digits only. Anything that isn't a string, null
  // included, gives false instead of throwing.
  return value.is_string() && std::regex_match(value.get<std::string>(), std::regex("0x[0-9A-F]+"));
}

// The keys and value forms docs/scenarios.md gives for the --json report.
TEST(JsonReport, HasTheDocumentedSchema) {
  // This scenario is used because its report has at least one record, step, call, chain and block
  // to look into.
  const json report = RunJson("every-key.json");
  using Names = std::vector<std::string>;
  // The lists are compared for equality, so an added key fails the test just as a missing one
  // does. The expected names must stay in sorted order.
  EXPECT_EQ(Keys(report), (Names{"accessCounts", "blocks", "breakpoints", "chains", "cpuBreaches",
                                 "ivt", "ivtBefore", "legacyBiosCalls", "pageZero", "records",
                                 "scenario", "serial", "status", "steps", "uart"}));
  EXPECT_EQ(Keys(report["records"][0]),
            (Names{"block", "copyMatchesImage", "imageUntouched", "installed", "length", "link",
                   "number", "published", "when"}));
  EXPECT_EQ(Keys(report["serial"]),
            (Names{"bytes", "elapsedNs", "lines", "overruns", "text", "utilization"}));
  EXPECT_EQ(Keys(report["pageZero"]), (Names{"after", "afterBits", "before", "beforeBits",
                                             "flushAddresses", "flushes", "mapping"}));
  EXPECT_EQ(Keys(report["pageZero"]["beforeBits"]), (Names{"count", "present", "writable"}));
  EXPECT_EQ(Keys(report["uart"]), (Names{"breaches", "divisor", "fcr", "fcrWritten", "lcr", "mcr",
                                         "placement", "present"}));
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
    // A record that was never given a block reports null.
    EXPECT_TRUE(record["block"].is_null() || IsHexText(record["block"])) << record;
  }
  // fcrWritten is left out because it is null when the driver doesn't write the register.
  for (const char *key : {"lcr", "divisor", "fcr", "mcr"})
    EXPECT_TRUE(IsHexText(report["uart"][key])) << key;
  EXPECT_TRUE(IsHexText(report["pageZero"]["before"]) && IsHexText(report["pageZero"]["after"]));
  EXPECT_TRUE(report["pageZero"]["flushes"].is_number_unsigned());
  for (const json &call : report["legacyBiosCalls"])
    EXPECT_TRUE(IsHexText(call["address"]) && IsHexText(call["size"])) << call;
}

// Checks that settings from the scenario reach the simulated machine, such as starting vectors and
// UART placement. The divisor expected below is 115200 / 9600 = 12, or 0x000C.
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
  // Bit 63 of the page-zero entry is neither counted nor changed.
  EXPECT_EQ(report["pageZero"]["before"], "0x8000000000000000");
  EXPECT_EQ(report["pageZero"]["after"], report["pageZero"]["before"]);
  // Gathering the flags first lets one comparison show the whole pattern when it fails.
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
      // Each step becomes "name@depth=status". Protocol installations at depth 0 are skipped, as
      // they aren't made by the image entry. dump() keeps the quotes around a status, which is why
      // the expected strings contain them.
      if (step["name"] != "InstallProtocolInterface" || step["depth"] != 0)
        startup.push_back(step["name"].get<std::string>() + "@" +
                          std::to_string(step["depth"].get<int>()) + "=" + step["status"].dump());
      // Only the start of the run is of interest; later steps depend on the scenario.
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
    // Even without a working serial port the driver goes on to install its hook.
    EXPECT_TRUE(report["records"][0]["installed"]) << c.file;
  }
}

// Host addresses differ from run to run (address-space randomisation); the
// reports name the interfaces the firmware hands back instead.
TEST(Reports, AreTheSameFromRunToRun) {
  // The same run number gives the same path again, so the files can be found later without storing
  // their names.
  const auto trace = [](int run) {
    return (std::filesystem::temp_directory_path() /
            ("legacy-hook-sim-same-" + std::to_string(::getpid()) + "-" + std::to_string(run)))
        .string();
  };
  const ToolRun first = RunTool({"--trace", trace(1)});
  const ToolRun second = RunTool({"--trace", trace(2)});
  ASSERT_EQ(first.exitStatus, 0) << first.err;
  EXPECT_EQ(first.out, second.out);
  // Deletes the file once read, so each trace can be read only once.
  auto read = [](const std::string &path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    std::filesystem::remove(path);
    return text.str();
  };
  const std::string firstTrace = read(trace(1));
  // Two missing or empty files would compare equal, so the first must have content.
  EXPECT_FALSE(firstTrace.empty());
  EXPECT_EQ(firstTrace, read(trace(2)));
  EXPECT_NE(first.out.find("LocateProtocol(LegacyBios, NULL -> LegacyBios instance)"),
            std::string::npos);
  EXPECT_NE(first.out.find("HandleProtocol(handle#4, LegacyInterruptHook -> records[1])"),
            std::string::npos);
}

// Finds one line for each stage of the first installation and compares their positions in the
// trace.
TEST(Trace, PutsCallsAmongTheAccessesInOrder) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("legacy-hook-sim-trace-" + std::to_string(::getpid()) + ".txt");
  const ToolRun run = RunTool({"--trace", path.string()});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  std::ifstream file(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);)
    lines.push_back(line);
  std::filesystem::remove(path);

  // Returns lines.size() when nothing matches. A search starting from there also returns it, so a
  // missing line fails one of the strict comparisons below.
  auto find = [&](const std::string &prefix, size_t from = 0) {
    for (size_t i = from; i < lines.size(); ++i) {
      if (lines[i].starts_with(prefix))
        return i;
    }
    return lines.size();
  };
  // The spaces after "call" show the nesting depth and are part of the match.
  const size_t locate = find("call     LocateProtocol(");
  const size_t copy = find("legacy CopyLegacyRegion", locate);
  // Vector 0x1C lies at 0x1C * 4 = 0x70, with the offset word at 0x70 and the segment word at
  // 0x72. Each search starts at the previous hit, so an earlier similar line isn't taken by
  // mistake.
  const size_t segment = find("memory write16 [0x72] 0xe000", copy);
  const size_t offset = find("memory write16 [0x70] 0x4", segment);
  const size_t next = find("call         LocateHandle(", offset);
  const size_t platformHook = find("start    PlatformHookSerialPortInitialize() = EFI_SUCCESS");
  EXPECT_LT(platformHook, find("bus    out32 0xcf8 = 0x8000f880"))
      << "the platform hook runs first";
  EXPECT_LT(find("bus    out32 0xcf8 = 0x8000f880"), locate);
  EXPECT_LT(locate, copy);
  EXPECT_LT(copy, segment) << "the vector changes only after the copy";
  EXPECT_LT(segment, offset) << "segment word first, then offset word";
  EXPECT_LT(offset, next);
  // The last line of the chain has no successor to compare with, so it is checked for having been
  // found at all.
  EXPECT_LT(next, lines.size());
}

} // namespace
} // namespace lhs::test
