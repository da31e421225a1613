// Whole runs read back by sigrok-cli's UART decoder: what legacy-hook-sim
// reports as the serial text is what the decoder finds on the line of its
// waveform, at 115200 and at 9600 bit/s, and only at the programmed rate;
// the line utilisation of the waveform is the report's. BenchSerialLine
// writes a dump per case whose line carries its 4 KiB stream.
#include <cmath>
#include <filesystem>
#include <regex>

#include <gtest/gtest.h>
#include <unistd.h>

#include "ToolRun.h"
#include "UartDecoder.h"
#include "VcdReader.h"

namespace test {
namespace {

std::filesystem::path TempDir(const std::string &name) {
  const auto directory =
      std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
  std::filesystem::create_directories(directory);
  return directory;
}

struct RunCase {
  const char *name;
  const char *scenario; // empty: the default scenario
  unsigned baud;
  unsigned downsample;
  unsigned wrongBaud;
};

class DecodedRunTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(DecodedRunTest, DecoderReadsTheReportsSerialTextAndItsUtilisation) {
  const RunCase &run = GetParam();
  const auto directory = TempDir(std::string("decoded-run-") + run.name);
  const std::string oneBit = (directory / "line-1bit.vcd").string();
  const std::string full = (directory / "line.vcd").string();
  std::vector<std::string> arguments = {"--json", "--vcd", oneBit, "--vcd-1bit"};
  if (*run.scenario != '\0')
    arguments.insert(arguments.begin(), test::Scenario(run.scenario));
  const test::ToolRun tool = test::RunTool(arguments);
  ASSERT_EQ(tool.exitStatus, 0) << tool.err;
  const nlohmann::json serial = tool.Json()["serial"];
  const std::string text = serial["text"];
  ASSERT_GT(text.size(), 100u);
  arguments.back() = "--json"; // the same run, vectors and all
  arguments[arguments.size() - 2] = full;
  ASSERT_EQ(test::RunTool(arguments).exitStatus, 0);

  test::DecoderSettings settings{run.baud, run.downsample};
  const test::DecodedLine decoded = test::DecodeUartTx(oneBit, settings);
  EXPECT_EQ(decoded.exitStatus, 0);
  EXPECT_EQ(decoded.bytes, text);
  EXPECT_TRUE(decoded.problems.empty()) << decoded.problems.size() << ": " << decoded.problems[0];
  settings.baud = run.wrongBaud;
  EXPECT_NE(test::DecodeUartTx(oneBit, settings).bytes, text);

  // The line is busy from a start bit to the end of the last stop bit
  // before TEMT comes back; idle, it stays high.
  const test::VcdDump dump = test::ReadVcd(full);
  EXPECT_TRUE(dump.timeNeverGoesBack);
  EXPECT_EQ(dump.endNs, serial["elapsedNs"].get<uint64_t>());
  const test::VcdSignal &temt = dump.Signal("uart.temt"), &tx = dump.Signal("uart.tx");
  const double utilisation = double(temt.TimeAt(0, dump.endNs)) / double(dump.endNs);
  EXPECT_EQ(std::round(utilisation * 1e4), std::round(serial["utilization"].get<double>() * 1e4))
      << utilisation;
  for (const auto &[time, level] : tx.changes) {
    if (level == 0) {
      EXPECT_EQ(temt.At(time), 0u) << "start bit at " << time << " with the transmitter empty";
    }
  }
  // The 1-bit dump is the same run: its line is the full dump's.
  EXPECT_EQ(test::ReadVcd(oneBit).Signal("uart.tx").changes, tx.changes);
  std::filesystem::remove_all(directory);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, DecodedRunTest,
    ::testing::Values(RunCase{"DefaultAt115200", "", 115200, 100, 57600},
                      RunCase{"DefaultAt9600", "default-at-9600.json", 9600, 1000, 19200}),
    [](const ::testing::TestParamInfo<RunCase> &info) { return std::string(info.param.name); });

// One case of the benchmark per test, so that the cases' runs and decodes
// go side by side: a long run at 9600 and the bridge path at 115200 are read
// back (baud 0: the dump is only checked to be there).
struct BenchCase {
  const char *name; // the dump's name: <benchmark>-cmos6F-<rate select>
  const char *benchmark;
  unsigned baud;
  unsigned downsample;
};

class BenchmarkWaveformTest : public ::testing::TestWithParam<BenchCase> {};

TEST_P(BenchmarkWaveformTest, WritesADumpPerCaseWhoseLineCarriesTheStream) {
  const BenchCase &bench = GetParam();
  const auto directory = TempDir(std::string("bench-waveform-") + bench.name);
  const std::string command = std::string(BENCH_SERIAL_LINE) + " --benchmark_filter='^" +
                              bench.benchmark + "/' --vcd-dir '" + directory.string() +
                              "' --vcd-1bit >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::filesystem::path dump = directory / (std::string(bench.name) + ".vcd");
  ASSERT_TRUE(std::filesystem::exists(dump));
  if (bench.baud != 0) {
    const std::regex message(
        "(Install Interrupt\\[[0-9A-F]{2}\\] - F000:[0-9A-F]{4} l=[0-9A-F]{4}\r\n)*"
        "[ -~\r\n]*");
    const test::DecodedLine decoded =
        test::DecodeUartTx(dump.string(), {bench.baud, bench.downsample});
    EXPECT_EQ(decoded.bytes.size(), 4096u);
    EXPECT_TRUE(decoded.problems.empty());
    const size_t lastLine = decoded.bytes.rfind('\n') + 1;
    EXPECT_TRUE(std::regex_match(decoded.bytes.substr(0, lastLine), message));
    EXPECT_EQ(decoded.bytes.substr(0, 20), "Install Interrupt[00");
  }
  std::filesystem::remove_all(directory);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BenchmarkWaveformTest,
    ::testing::Values(BenchCase{"FixedBase-cmos6F-00", "FixedBase/cmos6F:0", 0, 0},
                      BenchCase{"FixedBase-cmos6F-06", "FixedBase/cmos6F:6", 9600, 1000},
                      BenchCase{"TwoBridges-cmos6F-00", "TwoBridges/cmos6F:0", 115200, 100},
                      BenchCase{"TwoBridges-cmos6F-06", "TwoBridges/cmos6F:6", 0, 0}),
    [](const ::testing::TestParamInfo<BenchCase> &info) {
      std::string name = info.param.name;
      std::erase(name, '-');
      return name;
    });

} // namespace
} // namespace test
