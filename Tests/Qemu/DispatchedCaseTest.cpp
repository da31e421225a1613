// The driver as a firmware engineer ships it: a file in OVMF's own DXE
// volume beside the provider and the sample. OVMF's dispatcher starts each
// once its dependency expression is met, before the boot manager runs; the
// boot manager then starts the test application from the ESP, which finds
// what the dispatched pieces did and goes on from there.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "QemuBoot.h"
#include "QemuChecks.h"

namespace test {
namespace {

// The boot manager's first line on COM1: DXE dispatch has ended.
const std::string kBootManager = "BdsDxe:";

BootResult BootImage(const std::string &caseName, const std::string &image) {
  return Boot({.caseName = caseName, .code = FirmwareDir() + "/" + image + ".fd"}, "-" + image);
}

// The sample's record was installed during DXE: the driver's lines for it
// come before the boot manager's first, and the application's record
// (C) is installed after, chained to the sample's copy.
void ExpectSampleInstalledBeforeTheBootManager(const BootResult &boot) {
  const auto segments = CopySegments(boot.com2);
  ASSERT_EQ(segments.size(), 2u) << "the sample's copy, then C's" << boot.com2;
  std::smatch sample;
  ASSERT_TRUE(std::regex_search(boot.com1, sample, std::regex(InstallMessages("1C", segments[0]))))
      << boot.com1;
  const size_t bootManager = boot.com1.find(kBootManager);
  ASSERT_NE(bootManager, std::string::npos) << boot.com1;
  EXPECT_LT(static_cast<size_t>(sample.position(0)), bootManager) << boot.com1;
  std::smatch later;
  ASSERT_TRUE(std::regex_search(boot.com1, later, std::regex(InstallMessages("1C", segments[1]))));
  EXPECT_GT(static_cast<size_t>(later.position(0)), bootManager);
  EXPECT_EQ(Count(boot.com1, "Install Interrupt\\["), 2u);
}

// INT 1Ch in real mode through the vector the dispatched driver set: the
// sample's copy alone, then C's copy and the sample's.
void ExpectRealModePaths(const BootResult &boot) {
  const auto segments = CopySegments(boot.com2);
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(Count(boot.com2, "lihtest: INT 1C path: terminal 1C\r\n"), 1u) << boot.com2;
  EXPECT_EQ(
      Count(boot.com2, "lihtest: INT 1C path: copy " + segments[1] + ":0004 > terminal 1C\r\n"),
      1u);
  EXPECT_EQ(Count(boot.com2, "provider: Int86 \\(0x1C\\) returned, CF 0\r\n"), 2u);
}

TEST(QemuDispatched, DriverFromTheVolumeInstallsTheSampleAndItsChainRuns) {
  const auto boot = BootImage("dispatched", "OvmfDispatched");
  ExpectPassed(boot);
  ExpectRealModePaths(boot);
  // As built the driver sends nothing: its level filter drops every message.
  EXPECT_EQ(Count(boot.com1, "Install Interrupt|GetLegacyRegion|ASSERT"), 0u) << boot.com1;
}

TEST(QemuDispatched, InstallLineReachesComOneBeforeTheBootManager) {
  const auto boot = BootImage("dispatched", "OvmfDispatchedDebug");
  ExpectPassed(boot);
  ExpectSampleInstalledBeforeTheBootManager(boot);
  ExpectRealModePaths(boot);
  EXPECT_EQ(Count(boot.com1, "ASSERT"), 0u) << boot.com1;
}

TEST(QemuDispatched, DriverAheadOfTheProviderWaitsForItsProtocol) {
  const auto boot = BootImage("dispatched-driver-first", "OvmfDriverFirst");
  ExpectPassed(boot);
  ExpectSampleInstalledBeforeTheBootManager(boot);
  ExpectRealModePaths(boot);
  // Had the driver run first, its entry would have found no Legacy BIOS
  // protocol and reported the failure.
  EXPECT_EQ(Count(boot.com1, "ASSERT"), 0u) << boot.com1;
  EXPECT_LT(boot.com2.find("provider: legacy region"), boot.com2.find("provider: GetLegacyRegion"));
}

TEST(QemuDispatched, DriverWithoutAProviderIsNeverStarted) {
  const auto boot = BootImage("dispatched-no-provider", "OvmfNoProvider");
  ExpectPassed(boot);
  EXPECT_EQ(Lines(boot.com2, "lihtest: without a provider the driver was not dispatched").size(),
            1u)
      << boot.com2;
  // Started, the driver would have failed its entry with an assertion
  // report, or installed the sample's record with its messages.
  EXPECT_EQ(Count(boot.com1, "ASSERT|Install Interrupt|GetLegacyRegion"), 0u) << boot.com1;
  EXPECT_NE(boot.com1.find(kBootManager), std::string::npos) << "the boot went on";
  EXPECT_EQ(Count(boot.com2, "provider:"), 0u);
}

} // namespace
} // namespace test
