/*
 * Reads verdicts and addresses out of the serial text of a finished boot. CopySegments takes
 * segments from the provider's log, and InstallMessages builds from one a pattern to search for in
 * the driver's output.
 */
#include "QemuChecks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <regex>

namespace test {

size_t Count(const std::string &text, const std::string &pattern) {
  const std::regex re(pattern);
  return static_cast<size_t>(
      std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
}

void ExpectPassed(const BootResult &boot) {
  std::cout << "[ boot     ] " << boot.seconds << " s in " << boot.directory << "\n";
  ::testing::Test::RecordProperty("boot_seconds", std::to_string(boot.seconds));
  // A failed ASSERT leaves only this function: the log checks below are skipped, but the calling
  // test goes on.
  ASSERT_EQ(boot.status, 0) << "QEMU did not shut down cleanly (124: timeout); see "
                            << boot.directory;
  for (const auto &line : Lines(boot.com2, "lihtest: FAIL"))
    ADD_FAILURE() << line;
  EXPECT_EQ(Lines(boot.com2, "lihtest: RESULT PASS").size(), 1u) << boot.com2;
}

std::vector<std::string> CopySegments(const std::string &com2) {
  std::vector<std::string> segments;
  // Only calls with status 0x0 match, so failed ones leave no entry.
  const std::regex re("provider: GetLegacyRegion \\([^)]*\\) -> 0x([0-9A-F]+) status 0x0\r\n");
  for (auto it = std::sregex_iterator(com2.begin(), com2.end(), re); it != std::sregex_iterator();
       ++it) {
    char segment[24];
    // A real-mode segment is the address divided by 16: 0x9A000 gives 9A00.
    std::snprintf(segment, sizeof segment, "%04lX", std::stoul((*it)[1].str(), nullptr, 16) >> 4);
    segments.push_back(segment);
  }
  return segments;
}

std::string InstallMessages(const std::string &vector, const std::string &segment) {
  // The result is a regular expression, hence the escaped dots and brackets; any four-digit length
  // matches.
  return "GetLegacyRegion\\.\\.\\.\r\nCopyLegacyRegion\\.\\.\\.\r\nInstall Interrupt\\[" + vector +
         "\\] - " + segment + ":0004 l=[0-9A-F]{4}\r\n";
}

} // namespace test
