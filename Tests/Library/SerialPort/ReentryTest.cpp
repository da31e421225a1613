// An assertion that fires inside the serial output path: its report would
// go out through the same path and fire again, without end. The debug
// library drops a report raised while one is being written, and counts it.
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

TEST(Reentry, AReportRaisedWhileOneIsWrittenIsDroppedAndCounted) {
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

    EXPECT_EQ(host::SerialOutput(), c.line);
    // One inner report per byte of the outer line, none of them written.
    EXPECT_EQ(DebugDroppedReportCount() - droppedBefore, c.line.size());

    // Once the outer line is out, reports go out again.
    machine.Devices().ports.Unmap(asserting);
    DebugAssert("Library/Next.c", 9, "next");
    EXPECT_EQ(host::SerialOutput(), c.line + "ASSERT Library/Next.c(9): next\r\n");
  }
}

} // namespace
} // namespace test
