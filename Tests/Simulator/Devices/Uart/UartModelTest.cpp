// The 16550 model itself: frame timing, FIFO depths and the breaches it
// reports. The driver's tests rely on these.
#include <gtest/gtest.h>

#include "Simulator/Devices/Uart/Uart16550.h"

namespace test {
namespace {

constexpr uint64_t kThr = 0, kDlm = 1, kFcr = 2, kLcr = 3, kLsr = 5;

sim::UartOptions Options(sim::UartKind kind, bool programmed) {
  sim::UartOptions options;
  options.kind = kind;
  options.programmed = programmed;
  return options;
}

struct Model {
  explicit Model(sim::UartOptions options = {}) : uart(clock, options) {}
  void Program(uint16_t divisor, uint8_t lcr) {
    uart.Write(kLcr, 8, 0x80);
    uart.Write(kDlm, 8, divisor >> 8);
    uart.Write(kThr, 8, divisor & 0xFF);
    uart.Write(kLcr, 8, lcr);
  }
  sim::VirtualClock clock;
  sim::Uart16550 uart;
};

TEST(UartModel, FrameTimeFollowsDivisorAndLineControl) {
  const struct {
    uint16_t divisor;
    uint8_t lcr;
    uint64_t frameNs;
  } cases[] = {
      {1, 0x03, 86'805},     // 115200 8N1: 10 bits
      {12, 0x03, 1'041'666}, // 9600 8N1
      {1, 0x1F, 104'166},    // 8 data, even parity, 2 stop: 12 bits
      {1, 0x04, 65'104},     // 5 data, 1.5 stop: 7.5 bits
  };
  for (const auto &c : cases) {
    Model model;
    model.Program(c.divisor, c.lcr);
    EXPECT_EQ(model.uart.FrameNs(), c.frameNs);
  }
}

TEST(UartModel, BytesLeaveOneFrameApartAndOverrunAFullFifo) {
  Model model(Options(sim::UartKind::Uart16550, true));
  for (int i = 0; i < 18; ++i)
    model.uart.Write(kThr, 8, 'a' + i); // 1 shifting + 16 + 1 lost
  EXPECT_EQ(model.uart.Overruns(), 1u);
  EXPECT_EQ(model.uart.Read(kLsr, 8), 0x00u);
  model.clock.Advance(86'805);
  ASSERT_EQ(model.uart.LineLog().size(), 1u);
  EXPECT_EQ(model.uart.LineLog()[0].endNs, 86'805u);
  model.uart.FinishTransmission();
  EXPECT_EQ(model.uart.LineText(), "abcdefghijklmnopq");
  EXPECT_EQ(model.uart.LineLog().back().endNs, 17u * 86'805);
  EXPECT_EQ(model.uart.Read(kLsr, 8), 0x60u);
}

TEST(UartModel, HoldsOneByteWithFifosOffAndSixtyFourOnlyWithDlabSetOnA16750) {
  Model plain;
  plain.uart.Write(kThr, 8, 'a');
  plain.uart.Write(kThr, 8, 'b');
  plain.uart.Write(kThr, 8, 'c');
  EXPECT_EQ(plain.uart.Overruns(), 1u); // shift register + holding register

  Model withoutDlab(Options(sim::UartKind::Uart16750, false));
  withoutDlab.uart.Write(kFcr, 8, 0x21);
  EXPECT_EQ(withoutDlab.uart.TxFifoDepth(), 16u);

  Model withDlab(Options(sim::UartKind::Uart16750, false));
  withDlab.uart.Write(kLcr, 8, 0x80);
  withDlab.uart.Write(kFcr, 8, 0x21);
  withDlab.uart.Write(kLcr, 8, 0x03);
  withDlab.uart.Write(kFcr, 8, 0x00);
  withDlab.uart.Write(kFcr, 8, 0x01); // the bit survives FCR writes without DLAB
  EXPECT_EQ(withDlab.uart.TxFifoDepth(), 64u);
  EXPECT_EQ(withDlab.uart.Read(kFcr, 8), 0xE1u);
}

TEST(UartModel, RecordsEveryBreachOfThePollingRules) {
  Model model;
  model.uart.Read(1, 8);        // IER
  model.uart.Write(1, 8, 0x01); // IER
  model.uart.Read(0, 8);        // receiver buffer, not the divisor
  model.uart.Write(kLcr, 8, 0x80);
  model.uart.Write(kThr, 8, 0x01); // DLL
  model.uart.Write(kThr, 8, 'x');  // data into the latch
  model.uart.Write(kLsr, 8, 0x00);
  using sim::UartBreach;
  EXPECT_EQ(
      model.uart.Breaches(),
      (std::vector<UartBreach>{UartBreach::InterruptEnableAccess, UartBreach::InterruptEnableAccess,
                               UartBreach::ReceiveBufferRead, UartBreach::DataWrittenWithDlab,
                               UartBreach::ReadOnlyRegisterWritten}));
}

} // namespace
} // namespace test
