// SerialPortWrite on the simulated COM1: bursts, the FIFO-off stop, flow
// control, the drain and the bounded waits.
#include <gtest/gtest.h>

#include <string>

#include <Library/SerialPortLib.h>

#include "Library/SerialPort/SerialPortInternal.h"
#include "Platform/Host/HostSerial.h"
#include "Platform/Host/HostSettings.h"
#include "Simulator/Devices/Uart/UartRegisters.h"
#include "Tests/Library/SerialPort/WriteText.h"
#include "Tests/Support/SerialMachine.h"

namespace test {
namespace {

using sim::AccessKind;
using sim::PortRead;
using sim::PortWrite;

constexpr uint64_t kThr = sim::uart::kCom1Base + sim::uart::kThr;
constexpr uint64_t kIir = sim::uart::kCom1Base + sim::uart::kIir;
constexpr uint64_t kLsr = sim::uart::kCom1Base + sim::uart::kLsr;
constexpr uint64_t kMsr = sim::uart::kCom1Base + sim::uart::kMsr;

std::string Pattern(size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i)
    text.push_back(static_cast<char>('A' + i % 26));
  return text;
}

// Bytes written to THR between consecutive IIR reads.
std::vector<size_t> Bursts(const std::vector<sim::Access> &trace) {
  std::vector<size_t> bursts;
  for (const sim::Access &access : trace) {
    if (access.kind == AccessKind::PortRead && access.address == kIir)
      bursts.push_back(0);
    if (access.kind == AccessKind::PortWrite && access.address == kThr) {
      if (bursts.empty())
        bursts.push_back(0);
      ++bursts.back();
    }
  }
  return bursts;
}

TEST(UartWrite, NullBufferMakesNoAccessAtAll) {
  const UART_PCI_PATH_ENTRY bridge{0x1C, 0, 0x40};
  for (bool pciPath : {false, true}) {
    SCOPED_TRACE(pciPath ? "PCI path named" : "fixed base");
    if (pciPath) {
      ASSERT_FALSE(host::SetUartPciDevicePath({&bridge, 1}));
    }
    test::SerialMachine machine(test::ProgrammedCom1());
    EXPECT_EQ(SerialPortWrite(nullptr, 10), 0u);
    EXPECT_TRUE(machine.Trace().empty());
  }
}

TEST(UartWrite, ZeroCountDrainsTheTransmitterAndSendsNothing) {
  host::SetSetting("PcdUartHardwareFlowControl", 1);
  host::SetSetting("PcdUartDetectCable", 1);
  sim::PlatformOptions options = test::ProgrammedCom1();
  options.uart.msr = 0x30;
  test::SerialMachine machine(options);
  ASSERT_EQ(WriteText(Pattern(16)), 16u);
  machine.ClearTrace();

  EXPECT_EQ(SerialPortWrite(reinterpret_cast<UINT8 *>(const_cast<char *>("")), 0), 0u);
  const auto trace = machine.UartAndCmosTrace();
  ASSERT_GE(trace.size(), 2u);
  EXPECT_EQ(trace[trace.size() - 2], PortRead(8, kLsr, 0x60));
  EXPECT_EQ(trace.back(), PortRead(8, kMsr, 0x30));
  EXPECT_EQ(machine.Count(AccessKind::PortWrite, kThr), 0u);
  // The wait lasted until the 16 bytes had left: nothing is still in the UART.
  EXPECT_EQ(machine.Uart().LineLog().size(), 16u);
}

TEST(UartWrite, SendsFortyBytesAsBurstsOfSixteenSixteenAndEight) {
  test::SerialMachine machine(test::ProgrammedCom1());
  const std::string text = Pattern(40);
  EXPECT_EQ(WriteText(text), 40u);

  const auto trace = machine.UartAndCmosTrace();
  EXPECT_EQ(Bursts(trace), (std::vector<size_t>{16, 16, 8}));
  EXPECT_EQ(machine.Count(AccessKind::PortRead, kIir), 3u);
  // Each burst: IIR, then LSR polls until TEMT, then THR writes with no poll
  // between them.
  size_t temtWaits = 0;
  for (size_t i = 0; i + 1 < trace.size(); ++i) {
    if (trace[i].address == kLsr && trace[i + 1].address == kThr) {
      EXPECT_EQ(trace[i].value & 0x40, 0x40u);
      ++temtWaits;
    }
    if (trace[i].address == kThr) {
      EXPECT_NE(trace[i + 1].address, kLsr) << i;
    }
  }
  EXPECT_EQ(temtWaits, 3u);
  std::string written;
  for (const auto &access : machine.RegisterTrace(kThr))
    written.push_back(char(access.value));
  EXPECT_EQ(written, text);

  EXPECT_EQ(host::SerialOutput(), text);
  EXPECT_EQ(machine.Uart().Overruns(), 0u);
  EXPECT_TRUE(machine.Breaches().Unexpected().empty());
}

TEST(UartWrite, StopsWhenTheFifosAreReportedOff) {
  sim::PlatformOptions options = test::ProgrammedCom1();
  options.uart.fifoOffAfterBursts = 1;
  test::SerialMachine machine(options);
  const std::string text = Pattern(40);
  EXPECT_EQ(WriteText(text), 0u); // the first burst went out but is not counted
  EXPECT_EQ(host::SerialOutput(), text.substr(0, 16));
  EXPECT_EQ(machine.Count(AccessKind::PortRead, kIir), 2u);

  // Other software turns the FIFOs on again: output resumes.
  EXPECT_EQ(WriteText("x"), 0u);
  machine.Uart().Write(2, 8, 0x01);
  host::ClearSerialOutput();
  EXPECT_EQ(WriteText("back"), 4u);
  EXPECT_EQ(host::SerialOutput(), "back");
}

TEST(UartWrite, BurstSizeAndFcrFollowTheFifoControlSetting) {
  const struct {
    uint8_t fifoControl;
    sim::UartKind kind;
    uint8_t fcr;
    std::vector<size_t> bursts; // of a 100-byte write; empty: nothing sent
    UINTN result;
  } cases[] = {
      {0x07, sim::UartKind::Uart16550, 0x01, {16, 16, 16, 16, 16, 16, 4}, 100},
      {0x27, sim::UartKind::Uart16750, 0x21, {64, 36}, 100},
      // FIFOs off: the UART reports them off, so nothing goes out.
      {0x06, sim::UartKind::Uart16550, 0x00, {0}, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "PcdUartFifoControl " << int{c.fifoControl});
    host::SetSetting("PcdUartFifoControl", c.fifoControl);
    sim::PlatformOptions options;
    options.uart.kind = c.kind;
    test::SerialMachine machine(options);
    ASSERT_EQ(SerialPortInitialize(), RETURN_SUCCESS);
    EXPECT_EQ(machine.RegisterTrace(kIir).back(), PortWrite(8, kIir, c.fcr));
    machine.ClearTrace();

    const std::string text = Pattern(100);
    EXPECT_EQ(WriteText(text), c.result);
    EXPECT_EQ(Bursts(machine.UartAndCmosTrace()), c.bursts);
    EXPECT_EQ(machine.Uart().Overruns(), 0u);
    EXPECT_EQ(host::SerialOutput(), c.result != 0 ? text : "");
  }
}

TEST(UartWrite, FlowControlDecidesWhenEachByteMaySend) {
  const struct {
    bool flowControl;
    bool detectCable;
    uint8_t msr; // DSR 0x20, CTS 0x10
    bool waits;
  } cases[] = {
      {false, false, 0x20, false}, {true, true, 0x00, true},  {true, true, 0x10, true},
      {true, true, 0x20, true},    {true, true, 0x30, false}, {true, false, 0x00, false},
      {true, false, 0x10, false},  {true, false, 0x20, true}, {true, false, 0x30, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "flow " << c.flowControl << " cable " << c.detectCable
                                    << " MSR " << int{c.msr});
    host::SetSetting("PcdUartHardwareFlowControl", c.flowControl);
    host::SetSetting("PcdUartDetectCable", c.detectCable);
    sim::PlatformOptions options = test::ProgrammedCom1();
    options.uart.msr = c.msr;
    test::SerialMachine machine(options);
    // The peer allows sending after five more polls.
    machine.Uart().ScheduleModemStatus(5, 0x30);

    EXPECT_EQ(WriteText("ab"), 2u);
    const size_t msrReads = machine.Count(AccessKind::PortRead, kMsr);
    EXPECT_EQ(msrReads, !c.flowControl ? 0u : c.waits ? 7u : 2u);
    EXPECT_EQ(host::SerialOutput(), "ab");
  }
}

TEST(UartWrite, GivesUpOnAStuckTransmitter) {
  sim::PlatformOptions options = test::ProgrammedCom1();
  options.uart.stuck = true;
  test::SerialMachine machine(options);
  sim::VirtualClock &clock = machine.Devices().clock;
  // As built a wait gives up after twice the drain of 16 frames of 12 bits
  // at 9600 bit/s, 40 ms, counted from its first timer reading on.
  const auto givesUpAfterItsLimit = [&clock](auto call) {
    const uint64_t start = clock.Now();
    EXPECT_EQ(call(), 0u);
    EXPECT_GE(clock.Now() - start, 40000000u);
    EXPECT_LE(clock.Now() - start, 41000000u);
  };
  givesUpAfterItsLimit([] { return WriteText(Pattern(40)); });
  EXPECT_EQ(machine.Count(AccessKind::PortWrite, kThr), 0u);
  givesUpAfterItsLimit(
      [] { return SerialPortWrite(reinterpret_cast<UINT8 *>(const_cast<char *>("")), 0); });
}

TEST(UartWrite, GivesUpOnAPeerThatNeverAllowsSending) {
  host::SetSetting("PcdUartHardwareFlowControl", 1);
  sim::PlatformOptions options = test::ProgrammedCom1();
  options.uart.msr = 0x20; // present, not clear to send
  test::SerialMachine machine(options);
  const uint64_t start = machine.Devices().clock.Now();
  EXPECT_EQ(WriteText("abc"), 0u);
  EXPECT_GE(machine.Devices().clock.Now() - start, 40000000u);
  EXPECT_EQ(machine.Count(AccessKind::PortWrite, kThr), 0u);
}

TEST(UartWrite, UsesTheSixtyFourByteFifoOfA16750WithoutOverrun) {
  host::SetSetting("PcdUartFifoControl", 0x27);
  sim::PlatformOptions options;
  options.uart.kind = sim::UartKind::Uart16750;
  options.cmosRateSelect = 0x06; // 9600: the FIFO really fills
  test::SerialMachine machine(options);
  ASSERT_EQ(SerialPortInitialize(), RETURN_SUCCESS);
  const std::string text = Pattern(200);
  EXPECT_EQ(WriteText(text), 200u);
  EXPECT_EQ(host::SerialOutput(), text);
  EXPECT_EQ(machine.Uart().Overruns(), 0u);
  EXPECT_TRUE(machine.Breaches().Unexpected().empty());
}

// Bursts keep to the FIFO the UART reports (IIR bit 5 clear: 16 bytes), not
// to the 64 of the setting: a 16550, which ignores the 64-byte bit, and a
// 16750 that earlier firmware left at the selected rate and format with
// only its 16-byte FIFO on, which initialisation then leaves as it is.
// Bursts of 64 would lose 47 bytes each (the model's overrun rule).
TEST(UartWrite, BurstsKeepToTheFifoTheUartReports) {
  for (bool programmed16750 : {false, true}) {
    SCOPED_TRACE(programmed16750 ? "programmed 16750" : "16550");
    host::SetSetting("PcdUartFifoControl", 0x27);
    sim::PlatformOptions options;
    if (programmed16750) {
      options = test::ProgrammedCom1();
      options.uart.kind = sim::UartKind::Uart16750;
    }
    test::SerialMachine machine(options);
    ASSERT_EQ(SerialPortInitialize(), RETURN_SUCCESS);
    ASSERT_FALSE(machine.Uart().Fifo64Enabled());
    const std::string text = Pattern(100);
    EXPECT_EQ(WriteText(text), 100u);
    EXPECT_EQ(host::SerialOutput(), text);
    EXPECT_EQ(machine.Count(AccessKind::PortRead, kIir), 7u); // 100 bytes in bursts of 16
  }
}

} // namespace
} // namespace test
