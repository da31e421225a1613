// The driver image in real firmware: each test boots OVMF under QEMU once
// with the test application and checks what reached the serial lines. A
// missing QEMU, OVMF or firmware image fails the test; nothing is skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "QemuBoot.h"
#include "QemuChecks.h"

namespace test {
namespace {

namespace fs = std::filesystem;

const std::string kDriver = "/LegacyInterruptHookDxe.efi";
const std::string kDriverQ35 = "/LegacyInterruptHookDxe-q35.efi";
const std::string kAssertPrefix =
    "ASSERT Csm/LegacyInterruptHookDxe/LegacyInterruptHook\\.cpp\\(\\d+\\): ";

// The paths the processor took in real mode, as the test application's
// handlers logged them: each copy by its segment, newest first, then the
// terminal handler behind the original vector. Segments in provider order:
// sample, first and second on 1D, C on 1C, the record on 1F.
void ExpectRealModePaths(const std::string &com2) {
  const auto segments = CopySegments(com2);
  ASSERT_EQ(segments.size(), 5u) << com2;
  const std::string expected[] = {
      "lihtest: INT 1C path: copy " + segments[3] + ":0004 > terminal 1C\r\n",
      "lihtest: INT 1D path: copy " + segments[2] + ":0004 > copy " + segments[1] +
          ":0004 > terminal 1D\r\n",
      "lihtest: INT 01 path: terminal 01\r\n",
      "lihtest: INT 1F path: copy " + segments[4] + ":0004 > terminal 1F\r\n",
  };
  for (const auto &line : expected)
    EXPECT_EQ(Count(com2, line), 1u) << line << com2;
  EXPECT_EQ(Count(com2, "provider: Int86 \\(0x[0-9A-F]+\\) returned"), 4u);
}

void ExpectRefusalReports(const std::string &com1) {
  // Number 0x20 and 2^32 + 1 (tested on all 64 bits), a null image, 0x20000 bytes.
  EXPECT_EQ(Count(com1, kAssertPrefix + "LegacyInterrupt->Number < 0x20\r\n"), 2u) << com1;
  EXPECT_EQ(Count(com1, kAssertPrefix + "LegacyInterrupt->Handler != \\(\\(void \\*\\) 0\\)\r\n"),
            1u);
  EXPECT_EQ(Count(com1, kAssertPrefix + "LegacyInterrupt->Length < 0x20000\r\n"), 1u);
}

TEST(QemuAsBuilt, InstallsChainsThatRunInRealModeAndRefusesWithPageZeroClosed) {
  // RAM above 4 GiB, where the application moves CR3 for one Int86 that
  // the provider must refuse.
  const auto boot =
      Boot({.caseName = "as-built", .driver = FirmwareDir() + kDriver, .memoryMiB = 4608});
  ExpectPassed(boot);
  ExpectRealModePaths(boot.com2);
  EXPECT_EQ(Count(boot.com2, "provider: Int86 \\(0x1C\\) refused, status 0x8000000000000003\r\n"),
            1u);
  EXPECT_EQ(Count(boot.com2, "lihtest: Int86 with CR3 0x1[0-9A-F]{8} returned 1\r\n"), 1u);
  ExpectRefusalReports(boot.com1);
  // As built the debug level is 0: no message, only the assertion reports.
  EXPECT_EQ(Count(boot.com1, "Install Interrupt|GetLegacyRegion|ASSERT_EFI_ERROR"), 0u);
  EXPECT_EQ(Count(boot.com2, "provider: CopyLegacyRegion"), 5u)
      << "sample, two on 1D, one more on 1C, one on 1F";
}

TEST(QemuAsBuilt, GuardCopesWithAReadOnlyLevel1Table) {
  const auto boot = Boot({.caseName = "as-built-ro-l1", .driver = FirmwareDir() + kDriver});
  ExpectPassed(boot);
  EXPECT_EQ(Lines(boot.com2, "lihtest: page 0 closed; split").size(), 1u);
  EXPECT_NE(boot.com2.find("read-only 1"), std::string::npos)
      << "the level-1 table was not made read-only";
  ExpectRefusalReports(boot.com1);
}

TEST(QemuCmos, SelectorSixGivesDivisorTwelve) {
  const auto boot = Boot({.caseName = "cmos", .driver = FirmwareDir() + kDriver});
  ExpectPassed(boot);
  EXPECT_EQ(Lines(boot.com2, "lihtest: COM1 divisor 12, LCR 03").size(), 1u) << boot.com2;
}

TEST(QemuPatched, MessagesReachComOneInUpperCaseWithCrLf) {
  const auto boot = Boot(
      {.caseName = "patched", .driver = PatchDebugLevel(FirmwareDir() + kDriver, "0x80000000")});
  ExpectPassed(boot);
  const auto segments = CopySegments(boot.com2);
  ASSERT_EQ(segments.size(), 5u) << boot.com2;
  // Installed in the order the provider was asked: sample (1C), A and B
  // (1D), then C (1C) and the record on 1F after the driver started. The
  // refused records, published between C and the record on 1F, leave
  // their assertion reports in between.
  const char *vectors[] = {"1C", "1D", "1D", "1C", "1F"};
  std::string expected;
  for (size_t i = 0; i < segments.size(); ++i)
    expected += "(ASSERT [^\r]*\r\n)*" + InstallMessages(vectors[i], segments[i]);
  EXPECT_TRUE(std::regex_search(boot.com1, std::regex(expected))) << boot.com1;
  EXPECT_EQ(
      Count(boot.com1, "Install Interrupt\\[[0-9A-F]{2}\\] - [0-9A-F]{4}:0004 l=[0-9A-F]{4}\r\n"),
      5u);
  ExpectRefusalReports(boot.com1);
}

TEST(QemuNoLegacyBios, EntryFailsAndTheFirmwareGoesOn) {
  const auto boot = Boot({.caseName = "no-legacy-bios", .driver = FirmwareDir() + kDriver});
  ExpectPassed(boot);
  EXPECT_EQ(
      Count(boot.com2,
            "lihtest: StartImage \\(\\\\LegacyInterruptHookDxe\\.efi\\) status 0x800000000000000E"),
      1u)
      << "the entry's status is Not Found";
  EXPECT_EQ(Count(boot.com1, kAssertPrefix + "!EFI_ERROR \\(Status\\)\r\n"), 1u) << boot.com1;
  EXPECT_EQ(Count(boot.com2, "provider:"), 0u);
}

TEST(QemuQ35, DriverEnablesThePciSerialAndWritesToIt) {
  const auto boot = Boot({.caseName = "q35-pci",
                          .driver = PatchDebugLevel(FirmwareDir() + kDriverQ35, "0x80000000"),
                          .pciSerial = true});
  ExpectPassed(boot);
  // The application turned the pci-serial's I/O decoding off before the
  // driver started; only the driver's enabling lets these lines out.
  const auto segments = CopySegments(boot.com2);
  ASSERT_EQ(segments.size(), 5u);
  EXPECT_TRUE(std::regex_search(boot.pciSerial, std::regex(InstallMessages("1C", segments[0]))))
      << boot.pciSerial;
  EXPECT_TRUE(std::regex_search(boot.pciSerial, std::regex(InstallMessages("1C", segments[3]))))
      << "a record published after the driver started";
  EXPECT_EQ(Count(boot.pciSerial, "Install Interrupt\\["), 5u);
  EXPECT_EQ(Count(boot.com1, "Install Interrupt|ASSERT"), 0u)
      << "the q35 image writes to the pci-serial only";
}

// Three application processors run take/drop loops of the guard library
// while the boot processor publishes eight records; the application checks
// page 0 inside every reference and the entry at the end.
TEST(QemuProcessors, GuardHoldsWithEveryProcessorTakingAndDropping) {
  const auto boot = Boot({.caseName = "smp", .driver = FirmwareDir() + kDriver, .processors = 4});
  ExpectPassed(boot);
  const auto summary = Lines(boot.com2, "lihtest: processors ");
  ASSERT_EQ(summary.size(), 1u) << boot.com2;
  std::cout << "[ stress   ] " << summary[0] << "\n";
  ::testing::Test::RecordProperty("stress", summary[0]);
  EXPECT_NE(summary[0].find("lihtest: processors 4,"), std::string::npos) << summary[0];
  EXPECT_EQ(Count(boot.com2, "lihtest: under stress copy at"), 8u) << boot.com2;
  ExpectRefusalReports(boot.com1);
}

// The provider as a compatibility module: its BIOS behind the vectors in
// shadow RAM it locked, and the timer interrupt running the sample's chain
// while the processor idles in real mode. The PAM registers as OVMF left
// them and as the provider set them are printed for the record.
TEST(QemuIdle, TheTimerInterruptRunsTheSampleChainInRealMode) {
  const auto boot = Boot({.caseName = "idle", .driver = FirmwareDir() + kDriver});
  ExpectPassed(boot);
  for (const char *prefix : {"provider: PAM", "provider: before the BIOS", "provider: idle:"}) {
    for (const auto &line : Lines(boot.com2, prefix))
      std::cout << "[ provider ] " << line << "\n";
  }
  EXPECT_EQ(Count(boot.com2,
                  "provider: BIOS at F000:0000 \\(0x[0-9A-F]+ bytes\\), vectors at F000:0100 "
                  "\\+ 4n, a write to the locked region was dropped\r\n"),
            1u);
  EXPECT_EQ(Count(boot.com2, "lihtest: real-mode idle: ticks=18 entries=18 "), 1u) << boot.com2;
  EXPECT_EQ(Count(boot.com2, "provider: Idle \\(18 ticks\\) status 0x0:"), 1u);
  EXPECT_EQ(Count(boot.com2, "lihtest: after the idle a 10 ms timer event fired"), 1u);
}

} // namespace
} // namespace test
