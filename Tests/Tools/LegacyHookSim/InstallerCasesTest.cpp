// Scenario files for the installer's own cases: injected faults, a failing
// entry, the limits of Number and Length, and records published while a
// notification installs.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ReportQuery.h"
#include "ToolRun.h"

namespace test {
namespace {

using nlohmann::json;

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
  EXPECT_TRUE(records[3]["imageUntouched"]);

  // Nothing is copied into an unusable block: two copies were asked for.
  const json &calls = report["legacyBiosCalls"];
  std::vector<std::string> sequence;
  for (const json &call : calls)
    sequence.push_back(call["call"].get<std::string>() + (call["injected"] ? "!" : ""));
  EXPECT_EQ(sequence,
            (std::vector<std::string>{"GetLegacyRegion!", "GetLegacyRegion", "CopyLegacyRegion!",
                                      "GetLegacyRegion!", "GetLegacyRegion", "CopyLegacyRegion"}));
  const auto injected =
      std::count_if(report["steps"].begin(), report["steps"].end(), [](const json &step) {
        return step["name"] == "HandleProtocol" && step["injected"];
      });
  EXPECT_EQ(injected, 1);
}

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
    ExpectVectorsUnchangedExcept(report, {});
    // No registration is left behind, so a later record finds nobody.
    EXPECT_EQ(CountSteps(report, "Notification"), 0u) << c.file;
  }
}

TEST(Limits, AreTestedOnAll64BitsAndReportedExactly) {
  const json report = RunJson("limits.json");
  const json &records = report["records"];
  ASSERT_EQ(records.size(), 7u);
  EXPECT_EQ(records[0]["number"], "0x100000001");
  EXPECT_EQ(records[6]["number"], "0xFFFFFFFFFFFFFFFF");
  EXPECT_EQ(records[6]["length"], "0xFFFFFFFFFFFFFFFF");
  // A record of Length 0 still has a handler of its own: only the record
  // published with a null one fails the handler check.
  const std::string text = report["serial"]["text"];
  const std::string handlerCheck = "LegacyInterrupt->Handler != ((void *) 0)";
  EXPECT_EQ(text.find(handlerCheck), text.rfind(handlerCheck)) << text;
  EXPECT_NE(text.find(handlerCheck), std::string::npos) << text;
  // Only 0x1F with 0x1FFFF bytes, the largest accepted, passes the checks
  // and is linked; the firmware's handlers in the F0000 block leave no
  // room for it, so GetLegacyRegion refuses and nothing is installed.
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_FALSE(records[i]["installed"]) << i;
    EXPECT_EQ(records[i]["imageUntouched"], i != 1) << i;
  }
  ASSERT_EQ(report["legacyBiosCalls"].size(), 1u);
  EXPECT_EQ(report["legacyBiosCalls"][0]["size"], "0x1FFFF");
  EXPECT_EQ(report["legacyBiosCalls"][0]["status"], "EFI_OUT_OF_RESOURCES");
  EXPECT_EQ(report["blocks"], json::array());
  ExpectVectorsUnchangedExcept(report, {});
}

TEST(InNotification, RecordsPublishedDuringInstallationAreInstalledOnce) {
  const json report = RunJson("in-notification.json");
  const json &records = report["records"];
  for (const json &record : records) {
    EXPECT_TRUE(record["published"]);
    EXPECT_TRUE(record["installed"]);
  }
  EXPECT_EQ(records[1]["link"], EntryOf(Hex(records[0]["block"])));
  EXPECT_EQ(report["legacyBiosCalls"].size(), 6u);
}

} // namespace
} // namespace test
