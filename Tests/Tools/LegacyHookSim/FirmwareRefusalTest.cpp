// What OVMF under QEMU cannot express is refused before anything is
// prepared: exit status 2 and the key that asks for it, with --qemu and
// with --compare alike. No QEMU is started, so these run with the host
// suites.
#include <gtest/gtest.h>

#include "ToolRun.h"

namespace test {
namespace {

// Runs scenarios that the QEMU world cannot reproduce and checks that the tool turns them down
// with status 2, the offending key and an empty stdout. Each row goes through both --qemu and
// --compare, with the row's own options added after the world. A separate test checks that the two
// worlds cannot be asked for together.
struct Refused {
  std::string file; // under scenarios/
  std::vector<std::string> options;
  std::string key; // must open the reason
};

// Prints the options too, because in-notification.json and no-legacy-bios.json appear in several
// rows that differ only there.
void PrintTo(const Refused &refused, std::ostream *out) {
  *out << refused.file;
  for (const std::string &option : refused.options)
    *out << " " << option;
}

class FirmwareRefusal : public ::testing::TestWithParam<Refused> {};

TEST_P(FirmwareRefusal, NamesTheKeyOvmfCannotExpress) {
  for (const char *world : {"--qemu", "--compare"}) {
    std::vector<std::string> arguments{Scenario(GetParam().file), world};
    arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
    const ToolRun run = RunTool(arguments);
    EXPECT_EQ(run.exitStatus, 2) << world << ": " << run.err;
    // The fixed text right after the key pins the key's end: "machine.uart" would not match a
    // refusal of "machine.uart.state".
    EXPECT_NE(run.err.find(GetParam().key + ": OVMF under QEMU cannot express this: "),
              std::string::npos)
        << world << ": " << run.err;
    EXPECT_EQ(run.out, "");
  }
}

// Flags 0x0202 have the interrupt flag (0x200) set and are themselves refused; the row with
// flags=2 leaves it clear and is refused for the absent legacy BIOS instead.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, FirmwareRefusal,
    ::testing::Values(
        Refused{"firmware-refused/setting.json", {}, "settings.PcdUartFifoControl"},
        Refused{"pci-uart.json", {}, "settings.PcdUartRegisterBase"},
        Refused{"registration-fails.json", {}, "bootServices.faults[0]"},
        Refused{"stuck-uart.json", {}, "machine.uart.state"},
        Refused{"firmware-refused/uart-variant.json", {}, "machine.uart.variant"},
        Refused{"firmware-refused/uart-msr.json", {}, "machine.uart.msr"},
        Refused{"firmware-refused/uart-fifo-off.json", {}, "machine.uart.fifoOffAfterBursts"},
        Refused{"firmware-refused/no-super-io.json", {}, "machine.superIo.present"},
        Refused{"firmware-refused/cmos-clock.json", {}, "machine.cmos.0x0B"},
        Refused{"large-page.json", {}, "machine.pageZero.mapping"},
        Refused{"firmware-refused/one-gib-page.json", {}, "machine.pageZero.mapping"},
        Refused{"unmapped-page-zero.json", {}, "machine.pageZero.mapping"},
        Refused{"firmware-refused/page-zero-frame.json", {}, "machine.pageZero.entry"},
        Refused{"in-notification.json", {"--invoke", "0x1C"}, "--invoke 0x1C: flags 0x0202"},
        Refused{"in-notification.json", {"--trace", "/dev/null"}, "--trace"},
        Refused{"no-legacy-bios.json", {"--invoke", "0x1C:flags=2"}, "machine.legacyBios.present"},
        Refused{"no-legacy-bios.json", {"--idle-ticks", "1"}, "machine.legacyBios.present"},
        Refused{"in-notification.json", {"--idle-ticks", "1821"}, "--idle-ticks 1821"}));

TEST(FirmwareWorld, QemuAndCompareExcludeEachOther) {
  // No scenario is named, so the refusal depends on the two options alone.
  const ToolRun run = RunTool({"--qemu", "--compare"});
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_NE(run.err.find("--qemu and --compare exclude each other"), std::string::npos) << run.err;
}

} // namespace
} // namespace test
