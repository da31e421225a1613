// Every refusal goes through the real executable: exit status 2, a message
// on stderr that names the key path, and with --json an error object on
// stdout; never a crash, never a run of the driver.
#include <gtest/gtest.h>

#include "ToolRun.h"

namespace test {
namespace {

// Runs the tool on bad scenario files and bad command lines and checks how it refuses them. Each
// row of the first table is a test that runs its file twice, once plain and once with --json, and
// looks for the same message on stderr and then in the JSON error object. The second table is
// walked in a single loop and checks only the exit status and stderr. Both match a message as a
// substring, so a row may quote just the part that matters.
struct BadScenario {
  // Relative to the bad/ folder of the scenarios; the test adds that prefix.
  const char *file;
  const char *message; // must appear in the tool's message
};

// The suite below has no name generator, so its cases are only numbered; googletest calls this to
// show which file a failing number stands for. It is found by argument-dependent lookup and must
// stay in BadScenario's namespace.
void PrintTo(const BadScenario &scenario, std::ostream *out) {
  *out << scenario.file;
}

class BadScenarioFile : public ::testing::TestWithParam<BadScenario> {};

TEST_P(BadScenarioFile, IsRefusedWithItsKeyPath) {
  const BadScenario &bad = GetParam();
  const ToolRun run = RunTool({Scenario(std::string("bad/") + bad.file)});
  EXPECT_EQ(run.exitStatus, 2);
  // The message may stand anywhere in stderr here. The prefix check after it uses rfind with
  // position 0, which can match only at the very start, so no other output may come before the
  // tool's name.
  EXPECT_NE(run.err.find(bad.message), std::string::npos) << run.err;
  // Every refusal of a file names the file first, the setter's included.
  EXPECT_EQ(run.err.rfind("legacy-hook-sim: " + Scenario(std::string("bad/") + bad.file) + ": ", 0),
            0u)
      << run.err;
  EXPECT_EQ(run.out, "") << "nothing ran, so nothing is reported";

  // The same file again, now for the machine-readable form: the exit status stays 2 but stdout
  // carries an object instead of nothing.
  const ToolRun json = RunTool({Scenario(std::string("bad/") + bad.file), "--json"});
  EXPECT_EQ(json.exitStatus, 2);
  const nlohmann::json error = json.Json();
  EXPECT_EQ(error["error"]["kind"], "badInput");
  // get throws if the message is not a string, which also fails the test.
  EXPECT_NE(error["error"]["message"].get<std::string>().find(bad.message), std::string::npos);
}

// Several rows sit just past a limit: 0x10000000000000000 is 2^64, one more than 64 bits hold, and
// 256 is one more than a byte holds. 1e400 is beyond the range of a double, so the JSON parser
// itself refuses it. CMOS index 111 is 0x6F, so keys that differ as JSON text can still name one
// index. A vector entry takes four bytes, which puts vector 0x1C's at 0x1C * 4 = 0x70.
// SCENARIO_DIR must be a string literal macro, since it is joined to its neighbours at compile
// time.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, BadScenarioFile,
    ::testing::Values(
        BadScenario{"malformed.json", "malformed JSON: parse error at line 2"},
        BadScenario{"not-an-object.json", "expected an object, got a list"},
        BadScenario{"unknown-key.json", "records[0].colour: unknown key"},
        BadScenario{"unknown-nested-key.json", "machine.uart.baud: unknown key"},
        BadScenario{"wrong-type.json",
                    "machine.superIo.present: expected true or false, got a string"},
        BadScenario{"records-not-a-list.json", "records: expected a list, got an object"},
        BadScenario{"out-of-range-length.json",
                    "records[2].length: \"0x10000000000000000\" does not fit in 64 bits"},
        BadScenario{"out-of-range-integer.json",
                    "records[0].number: out of range: does not fit in 64 bits"},
        BadScenario{"negative.json", "records[0].number: out of range: must not be negative"},
        BadScenario{"fraction.json", "records[0].length: expected an integer, got 16.5"},
        BadScenario{"decimal-string.json", "records[0].number: expected a number"},
        BadScenario{"cmos-byte.json", "machine.cmos.0x6F: out of range: at most 0xFF"},
        BadScenario{"cmos-index.json", "machine.cmos.0x80: out of range: at most 0x7F"},
        BadScenario{"setting-refused.json",
                    "settings.PcdUartExtendedTxFifoSize: PcdUartExtendedTxFifoSize must not be 0"},
        BadScenario{
            "setting-io-base.json",
            "settings.PcdUartRegisterBase: an I/O UART base must leave its eight registers"},
        BadScenario{"setting-too-wide.json",
                    "settings.PcdUartLineControl: PcdUartLineControl cannot hold 256"},
        BadScenario{"setting-boolean.json",
                    "settings.PcdUartUseMmio: expected true or false, got a number"},
        BadScenario{"setting-unknown.json", "settings.PcdNoSuchSetting: unknown setting"},
        BadScenario{"path-terminator.json",
                    "settings.PcdUartPciDevicePath: PcdUartPciDevicePath entry 0 has device 0xFF"},
        BadScenario{"fault-call.json",
                    "bootServices.faults[0].call: \"GetLegacyRegion\" is none of"},
        BadScenario{
            "fault-kind.json",
            "machine.legacyBios.faults[0].kind: \"misalign\" does not apply to CopyLegacyRegion"},
        BadScenario{"fault-nth.json", "bootServices.faults[0].nth: out of range"},
        BadScenario{"fault-status.json",
                    "bootServices.faults[0].status: EFI_WARN_STALE_DATA is not an error status"},
        BadScenario{"pci-orphan.json", "machine.pci[0].bus: no bridge in the list leads to bus 3"},
        BadScenario{"pci-device.json", "machine.pci[0].device: out of range: at most 0x1F"},
        BadScenario{"ivt-form.json", "machine.ivt.0x1C: expected \"SSSS:OOOO\""},
        BadScenario{"memory-past-1mib.json", "machine.memory[0].bytes: reach past low memory"},
        // Bytes 0x6E-0x71 end in the first two bytes of vector 0x1C's entry.
        BadScenario{"memory-over-ivt.json",
                    "machine.memory[0]: overlaps the vector table entry of vector 0x1C, which "
                    "machine.ivt names"},
        BadScenario{"in-notification-first.json",
                    "records[0].when: inNotification needs a record before it"},
        BadScenario{"image-too-long.json",
                    "records[0].image: 9 bytes do not fit the 8 bytes allocated"},
        BadScenario{"image-and-image-file.json",
                    "records[0].imageFile: a record has an image or an imageFile, not both"},
        BadScenario{"image-file-missing.json",
                    "records[0].imageFile: " SCENARIO_DIR "/bad/no-such-handler.bin: no such file"},
        BadScenario{"duplicate-key.json", "records[1]: key \"length\" appears twice"},
        BadScenario{"cmos-index-twice.json", "machine.cmos.111: names CMOS index 111 again"},
        BadScenario{"ivt-vector-twice.json", "machine.ivt.8: names vector 8 again"},
        BadScenario{"number-overflow.json", "malformed JSON: number overflow parsing '1e400'"},
        BadScenario{"divisor-not-programmed.json",
                    "machine.uart.divisor: only a UART in state \"programmed\" has one"}));

// All rows share one test, and the checks are EXPECTs, so a failing row does not hide the ones
// after it.
TEST(BadCommandLine, IsRefusedWithStatus2) {
  // Limits are printed in hex even when the count was given in decimal: 0x186A0 is 100000, so
  // 100001 is the first count refused. Vector 0x20 is likewise one past 0x1F. A bare "1C" is
  // refused because hex needs its 0x prefix.
  const struct {
    // Passed to the tool in this order, without the program name. The rows that pair
    // caller-area-memory.json with --idle-ticks or --invoke need both parts, as the message is
    // about the scenario's memory overlapping the area those options use.
    std::vector<std::string> arguments;
    // Where a message quotes the option and its value, a colon follows the value. That is why the
    // value "0x1C:" shows up with two colons. The row for SCENARIO_DIR relies on that path ending
    // in "scenarios".
    const char *message;
  } cases[] = {
      {{Scenario("no-such-scenario.json")}, "no-such-scenario.json: no such file"},
      {{SCENARIO_DIR}, "scenarios: a directory, not a regular file"},
      {{"/dev/zero"}, "/dev/zero: a character device, not a regular file"},
      {{"--colour"}, "unknown option --colour"},
      {{Scenario("limits.json"), Scenario("faults.json")}, "one scenario at a time"},
      {{"--trace"}, "--trace needs a file name"},
      {{"--trace", "/nonexistent-folder/trace.txt"},
       "cannot write /nonexistent-folder/trace.txt (No such file or directory)"},
      {{"--trace", "/dev/full"}, "--trace /dev/full is not a regular file (a character device)"},
      {{"--vcd"}, "--vcd needs a file name"},
      {{"--vcd", SCENARIO_DIR}, "is not a regular file (a directory); it is not replaced"},
      {{"--vcd-1bit"}, "--vcd-1bit goes with --vcd FILE"},
      {{"--invoke"}, "--invoke needs a value"},
      {{"--invoke", "0x20"}, "--invoke 0x20: vector 0x20 is out of range (at most 0x1F)"},
      {{"--invoke", "1C"}, "--invoke 1C: vector \"1C\" is not a decimal or 0x-hex number"},
      {{"--invoke", "0x1C:"}, "--invoke 0x1C:: \"\" is not REG=VALUE"},
      {{"--invoke", "0x1C:ax"}, "--invoke 0x1C:ax: \"ax\" is not REG=VALUE"},
      {{"--invoke", "0x1C:sp=0"}, "--invoke 0x1C:sp=0: unknown register \"sp\""},
      {{"--invoke", "0x1C:ax=0x10000"}, "ax 0x10000 is out of range (at most 0xFFFF)"},
      {{"--invoke", "0x1C:ax=1,ax=2"}, "register ax is given twice"},
      {{"--invoke-limit", "0"}, "--invoke-limit 0: count must be at least 1"},
      {{"--invoke-limit", "-5"}, "--invoke-limit -5: count \"-5\" is not a decimal"},
      // 65 bits are a number, too large: not "not a number".
      {{"--invoke-limit", "36893488147419103232"}, "count 36893488147419103232 is out of range"},
      {{"--invoke", "0x1C:ax=0x10000000000000000"}, "ax 0x10000000000000000 is out of range"},
      // A single-valued option given again would replace the first unseen.
      {{"--trace", "a.txt", "--trace", "b.txt"}, "--trace given twice"},
      {{"--vcd", "a.vcd", "--vcd", "b.vcd"}, "--vcd given twice"},
      {{"--invoke-limit", "5", "--invoke-limit", "6"}, "--invoke-limit given twice"},
      {{"--idle-ticks", "0"}, "--idle-ticks 0: count must be at least 1"},
      {{"--idle-ticks", "100001"}, "count 100001 is out of range (at most 0x186A0)"},
      {{"--idle-ticks", "x"}, "--idle-ticks x: count \"x\" is not a decimal or 0x-hex number"},
      {{"--idle-ticks"}, "--idle-ticks needs a value"},
      {{"--idle-ticks", "1", "--idle-ticks", "2"}, "--idle-ticks given twice"},
      {{Scenario("caller-area-memory.json"), "--idle-ticks", "1"},
       "--idle-ticks: machine.memory[0] overlaps 0x90000-0x9F00F"},
      {{Scenario("caller-area-memory.json"), "--invoke", "0x1C"},
       "machine.memory[0] overlaps 0x90000-0x9F00F, the caller's stub and stack"},
  };
  for (const auto &bad : cases) {
    const ToolRun run = RunTool(bad.arguments);
    EXPECT_EQ(run.exitStatus, 2) << bad.message;
    // On failure this prints what the tool really said, while the status check above prints the
    // expected message to identify the row.
    EXPECT_NE(run.err.find(bad.message), std::string::npos) << run.err;
  }
}

} // namespace
} // namespace test
