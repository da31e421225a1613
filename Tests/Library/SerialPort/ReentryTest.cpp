// A report raised while another is being written goes out between that
// one's bytes, as one from a notification that interrupts the output does.
// One raised while the interrupting report is written comes from the
// output path itself and would fire again without end: the debug library
// drops it and counts it.
#include <gtest/gtest.h>

#include <string>

#include <Library/DebugLib.h>
#include <Library/SerialPortLib.h>

#include "Platform/Host/HostSerial.h"
#include "Platform/Host/HostSettings.h"
#include "Tests/Support/SerialMachine.h"

namespace test {
namespace {

// COM1's registers, with a check that fails at every write to THR, as the
// PCI library's address check would at every base lookup of a write.
class AssertingUart : public sim::BusDevice {
public:
  explicit AssertingUart(sim::Uart16550 &uart) : uart_(uart) {}
  uint64_t Read(uint64_t offset, unsigned width) override { return uart_.Read(offset, width); }
  void Write(uint64_t offset, unsigned width, uint64_t value) override {
    uart_.Write(offset, width, value);
    if (offset == 0)
      DebugAssert("Library/Inner.c", 7, "inside the output path");
  }

private:
  sim::Uart16550 &uart_;
};

TEST(Reentry, OneReportGoesOutBetweenAnothersBytesAndOnlyDeeperOnesAreDropped) {
  struct Case {
    const char *what;
    void (*send)();
    std::string line;
  };
  const Case cases[] = {
      {"assertion report", [] { DebugAssert("Library/Outer.c", 3, "outer"); },
       "ASSERT Library/Outer.c(3): outer\r\n"},
      {"debug message", [] { DebugPrint(0x80000000, "message %d\n", 42); }, "message 42\r\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    host::ResetSettings();
    host::SetSetting("PcdDebugRuntimeLevel", 0x80000000);
    sim::PlatformOptions options = test::ProgrammedCom1();
    options.uartPlacement = sim::UartPlacement::Port;
    test::SerialMachine machine(options);
    host::ClearSerialOutput();
    AssertingUart asserting(machine.Uart());
    machine.Devices().ports.Map(0x3F8, sim::Uart16550::kRegisterCount, asserting);
    const UINTN droppedBefore = DebugDroppedReportCount();

    c.send();

    // After each byte of the outer line the inner report goes out whole;
    // the reports its own bytes raise are dropped. The FIFO the outer line
    // goes on filling never overruns (the UART model's rule).
    const std::string inner = "ASSERT Library/Inner.c(7): inside the output path\r\n";
    std::string expected;
    for (char byte : c.line)
      expected += byte + inner;
    EXPECT_EQ(host::SerialOutput(), expected);
    EXPECT_EQ(DebugDroppedReportCount() - droppedBefore, c.line.size() * inner.size());

    // Once the outer line is out, reports go out again.
    machine.Devices().ports.Unmap(asserting);
    DebugAssert("Library/Next.c", 9, "next");
    EXPECT_EQ(host::SerialOutput(), expected + "ASSERT Library/Next.c(9): next\r\n");
  }
}

} // namespace
} // namespace test
