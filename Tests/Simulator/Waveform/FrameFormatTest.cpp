// Frames of every shape LCR can give, read back from the waveform by
// sigrok-cli's UART decoder set to the same format: the bytes come back,
// no frame or parity error, and back-to-back frames start as many bit times
// apart as the format has bits.
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "UartDecoder.h"
#include "VcdReader.h"
#include "WaveformMachine.h"

namespace test {
namespace {

struct FrameCase {
  const char *name;
  uint8_t lcr;
  uint16_t divisor;
  unsigned dataBits;
  const char *parity; // the decoder's name for it
  const char *stopBits;
  double bitsPerFrame;
};

class FrameFormatTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameFormatTest, DecodesAsSentWithFramesOfTheirLength) {
  const FrameCase &shape = GetParam();
  const std::string path =
      (std::filesystem::temp_directory_path() /
       ("frame-format-" + std::string(shape.name) + "-" + std::to_string(::getpid()) + ".vcd"))
          .string();
  const std::string payload = {'\x00', '\xFF', '\x55', '\xA3', '\x0D', '\x0A', 'K', '~'};
  std::ofstream file(path, std::ios::binary);
  test::WaveformMachine machine(file, false);
  machine.Program(shape.lcr, shape.divisor);
  for (char byte : payload)
    machine.Out(test::WaveformMachine::kThr, uint8_t(byte));
  machine.Finish();
  file.close();
  std::string expected;
  for (char byte : payload)
    expected.push_back(char(uint8_t(byte) & ((1u << shape.dataBits) - 1)));

  const double bitNs = 1e9 * 16 * shape.divisor / 1'843'200.0;
  test::DecoderSettings settings;
  settings.baud = unsigned(1e9 / bitNs + 0.5);
  settings.downsample = 10; // at least 86 samples a bit at 115200
  settings.dataBits = shape.dataBits;
  settings.parity = shape.parity;
  settings.stopBits = shape.stopBits;
  const test::DecodedLine decoded = test::DecodeUartTx(path, settings);
  EXPECT_EQ(decoded.exitStatus, 0);
  EXPECT_EQ(decoded.bytes, expected);
  EXPECT_TRUE(decoded.problems.empty()) << decoded.problems.front();

  // Each frame starts where the model put it, from a high line, and the
  // next follows as many bit times later as the format has bits.
  const test::VcdDump dump = test::ReadVcd(path);
  const test::VcdSignal &tx = dump.Signal("uart.tx");
  const std::vector<sim::LineByte> &line = machine.Uart().LineLog();
  ASSERT_EQ(line.size(), payload.size());
  for (size_t i = 0; i < line.size(); ++i) {
    EXPECT_EQ(tx.At(line[i].startNs - 1), 1u) << i;
    EXPECT_EQ(tx.At(line[i].startNs), 0u) << i;
    if (i > 0) {
      EXPECT_NEAR(double(line[i].startNs - line[i - 1].startNs), shape.bitsPerFrame * bitNs, 1.0)
          << i;
    }
  }
  std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(
    LineControl, FrameFormatTest,
    ::testing::Values(FrameCase{"8N1at115200", 0x03, 1, 8, "none", "1.0", 10},
                      FrameCase{"7E1at38400", 0x1A, 3, 7, "even", "1.0", 10},
                      FrameCase{"8O1at9600", 0x0B, 12, 8, "odd", "1.0", 11},
                      FrameCase{"8MarkParity", 0x2B, 1, 8, "one", "1.0", 11},
                      FrameCase{"8SpaceParity", 0x3B, 1, 8, "zero", "1.0", 11},
                      FrameCase{"6O2", 0x0D, 2, 6, "odd", "1.0", 10},
                      // The decoder checks the first stop bit; the spacing checks the rest.
                      FrameCase{"5N1HalfAt19200", 0x04, 6, 5, "none", "1.5", 7.5}),
    [](const ::testing::TestParamInfo<FrameCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace test
