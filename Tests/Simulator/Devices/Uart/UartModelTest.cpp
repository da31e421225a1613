// The 16550 model itself: frame timing, FIFO depths and the breaches it
// reports. The driver's tests rely on these.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Simulator/Binding.h"
#include "Simulator/Devices/Uart/Uart16550.h"
#include "Simulator/Devices/Uart/UartRegisters.h"

namespace test {
namespace {

using sim::uart::kDlm, sim::uart::kFcr, sim::uart::kLcr, sim::uart::kLsr, sim::uart::kThr;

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

// The UART at COM1 on a port bus of its own, with a breach log the test
// reads: each rule names the access that broke it.
struct OnBus {
  OnBus() { ports.Map(sim::uart::kCom1Base, sim::uart::kRegisterCount, uart); }
  std::vector<std::string> Broken() const {
    std::vector<std::string> texts;
    for (const sim::RuleBreach &breach : log.All())
      texts.push_back(sim::Describe(breach) +
                      (breach.count > 1 ? " x" + std::to_string(breach.count) : ""));
    return texts;
  }
  sim::VirtualClock clock;
  sim::AccessTrace trace;
  sim::PortBus ports{clock, trace};
  sim::Uart16550 uart{clock};
  sim::RuleBreaches log;
  sim::ScopedBinding binding{{.ports = &ports, .breaches = &log}};
};

TEST(UartModel, EachBrokenPollingRuleNamesItsAccess) {
  constexpr uint64_t kCom1 = sim::uart::kCom1Base;
  struct Step {
    bool write;
    uint64_t port;
    unsigned width;
    uint64_t value;
  };
  const struct {
    const char *name;
    std::vector<Step> steps;
    std::vector<std::string> broken;
  } cases[] = {
      {"IER read and written",
       {{false, kCom1 + 1, 8, 0}, {true, kCom1 + 1, 8, 0x01}},
       {"UART: 8-bit read of 0x00 from port 0x3f9: interrupt enable register accessed (the "
        "output is polled)",
        "UART: 8-bit write of 0x01 to port 0x3f9: interrupt enable register accessed (the "
        "output is polled)"}},
      {"receiver read",
       {{false, kCom1, 8, 0}},
       {"UART: 8-bit read of 0x00 from port 0x3f8: offset 0 read without DLAB (receiver "
        "buffer, not the divisor)"}},
      {"LSR written",
       {{true, kCom1 + 5, 8, 0}},
       {"UART: 8-bit write of 0x00 to port 0x3fd: LSR or MSR written (read-only)"}},
      // On the part, a wide write reaches the registers that follow: this one
      // also puts 0 into IER and FCR and 0x80 into LCR.
      {"32-bit THR write",
       {{true, kCom1, 32, 0x80000041}},
       {"UART: 32-bit write of 0x80000041 to port 0x3f8: the registers are 8 bits wide",
        "UART: 32-bit write of 0x80000041 to port 0x3f8: interrupt enable register accessed "
        "(the output is polled)"}},
      {"16-bit LSR read",
       {{false, kCom1 + 5, 16, 0}},
       {"UART: 16-bit read of 0x0060 from port 0x3fd: the registers are 8 bits wide"}},
      // One programming of the rate writes each divisor byte once.
      {"divisor programmed once",
       {{true, kCom1 + 3, 8, 0x80},
        {true, kCom1 + 1, 8, 0},
        {true, kCom1, 8, 1},
        {true, kCom1 + 3, 8, 0x03},
        {true, kCom1 + 3, 8, 0x80},
        {true, kCom1, 8, 2}},
       {}},
      {"data into DLL",
       {{true, kCom1 + 3, 8, 0x80}, {true, kCom1, 8, 1}, {true, kCom1, 8, 'x'}},
       {"UART: 8-bit write of 0x78 to port 0x3f8: data written at offset 0 while DLAB was set "
        "(went into the divisor latch)"}},
      {"data into DLM",
       {{true, kCom1 + 3, 8, 0x80}, {true, kCom1 + 1, 8, 0}, {true, kCom1 + 1, 8, 1}},
       {"UART: 8-bit write of 0x01 to port 0x3f9: data written at offset 1 while DLAB was set "
        "(went into the divisor latch)"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    OnBus machine;
    for (const Step &step : c.steps)
      step.write ? machine.ports.Write(step.port, step.width, step.value)
                 : (void)machine.ports.Read(step.port, step.width);
    EXPECT_EQ(machine.Broken(), c.broken);
  }
}

// A byte written into a full FIFO is lost; the log counts such bytes in one
// entry, the first one's access, whatever the number.
TEST(UartModel, BytesLostIntoAFullFifoAreCountedInOneEntry) {
  OnBus machine;
  machine.uart.Write(sim::uart::kFcr, 8, sim::uart::kFcrEnable);
  for (unsigned i = 0; i < 1000; ++i)
    machine.ports.Write(sim::uart::kCom1Base, 8, 'a');
  EXPECT_EQ(machine.uart.Overruns(), 1000u - 17u); // 16 in the FIFO, 1 shifting
  EXPECT_EQ(machine.Broken(),
            std::vector<std::string>{"UART: 8-bit write of 0x61 to port 0x3f8: byte written into "
                                     "a full transmit FIFO and lost x983"});
}

} // namespace
} // namespace test
