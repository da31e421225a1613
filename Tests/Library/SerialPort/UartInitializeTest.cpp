// SerialPortInitialize against the simulated COM1: programming sequence,
// rate from CMOS, already-programmed detection and the bounded wait.
#include <gtest/gtest.h>

#include <Library/SerialPortLib.h>

#include "Library/SerialPort/SerialPortInternal.h"
#include "Platform/Host/HostSerial.h"
#include "Platform/Host/HostSettings.h"
#include "Tests/Support/SerialMachine.h"
#include "Tests/Support/AccessSequence.h"

namespace test {
namespace {

using sim::AccessKind;
using sim::PortRead;
using sim::PortWrite;

// Checks the complete access list in order, so an added, dropped or swapped register access fails
// even where the UART would end up in the same state.
TEST(UartInitialize, ProgramsAResetUartAfterWaitingForTheTransmitter) {
  test::SerialMachine machine; // COM1 reachable only once the platform hook has run
  ASSERT_EQ(SerialPortInitialize(), RETURN_SUCCESS);

  // The first seven accesses only detect: DLAB has to be on for 0x3F8 and 0x3F9 to show the
  // divisor, and is put back off before CMOS is read. The wait precedes the first programming
  // write, since a rate change would garble a frame still being shifted out. Writing LCR 0x03 then
  // clears DLAB and selects 8N1 in one step.
  const std::vector<sim::Access> expected = {
      PortRead(8, 0x3FB, 0x00),                             // LCR: format not in place
      PortRead(8, 0x3FB, 0x00),  PortWrite(8, 0x3FB, 0x80), // DLAB on
      PortRead(8, 0x3F9, 0x00),  PortRead(8, 0x3F8, 0x00),  // DLM, DLL
      PortRead(8, 0x3FB, 0x80),  PortWrite(8, 0x3FB, 0x00), // DLAB off
      PortWrite(8, 0x70, 0x6F),  PortRead(8, 0x71, 0x00),   // CMOS rate select
      PortRead(8, 0x3FD, 0x60),                             // transmitter empty
      PortWrite(8, 0x3FB, 0x80), PortWrite(8, 0x3F9, 0x00), PortWrite(8, 0x3F8, 0x01),
      PortWrite(8, 0x3FB, 0x03), PortWrite(8, 0x3FA, 0x00), PortWrite(8, 0x3FA, 0x01),
      PortWrite(8, 0x3FC, 0x00),
  };
  EXPECT_TRUE(SameAccesses(machine.UartAndCmosTrace(), expected));
  EXPECT_EQ(machine.Uart().Lcr(), 0x03);
  EXPECT_EQ(machine.Uart().Divisor(), 1);
  EXPECT_TRUE(machine.Uart().FifosEnabled());
  EXPECT_TRUE(machine.Breaches().Unexpected().empty());
}

TEST(UartInitialize, TakesTheRateFromBitsOneAndTwoOfCmosByte6F) {
  // The rate index is (cmos >> 1) & 3, and indexes 0 to 3 give divisors 1, 2, 6 and 12. 0xF9 has
  // both bits clear and gives 1 like 0x00, which shows that the other bits are ignored; 0xFF gives
  // 12 like 0x06.
  const struct {
    uint8_t cmos;
    uint16_t divisor;
  } cases[] = {{0xF9, 1}, {0x00, 1}, {0x03, 2}, {0x04, 6}, {0x06, 12}, {0xFF, 12}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "CMOS 0x6F = " << int{c.cmos});
    sim::PlatformOptions options;
    options.cmosRateSelect = c.cmos;
    test::SerialMachine machine(options);
    ASSERT_EQ(SerialPortInitialize(), RETURN_SUCCESS);
    EXPECT_EQ(machine.Uart().Divisor(), c.divisor);
    const auto dlm = machine.RegisterTrace(0x3F9);
    const auto dll = machine.RegisterTrace(0x3F8);
    ASSERT_FALSE(dlm.empty());
    ASSERT_FALSE(dll.empty());
    // Detection reads the same two addresses earlier, so the last access to each is the
    // programming write. Divisor 12 splits into DLM 0 and DLL 12.
    EXPECT_EQ(dlm.back(), PortWrite(8, 0x3F9, c.divisor >> 8));
    EXPECT_EQ(dll.back(), PortWrite(8, 0x3F8, c.divisor & 0xFF));
  }
}

TEST(UartInitialize, LeavesAnAlreadyProgrammedUartAsItIs) {
  // The UART counts as programmed when its line format, DLAB aside, and its divisor both match.
  // LCR 0x83 therefore passes and ends as 0x03, because detection leaves DLAB off. Divisor 1 with
  // CMOS 0x06 fails, as 12 is selected.
  const struct {
    const char *name;
    uint8_t lcr;
    uint16_t divisor;
    uint8_t cmos;
    bool reprogrammed;
    uint8_t lcrAfter;
    uint16_t divisorAfter;
  } cases[] = {
      {"format and divisor in place", 0x03, 1, 0x00, false, 0x03, 1},
      {"left with DLAB set", 0x83, 1, 0x00, false, 0x03, 1},
      {"9600 in place", 0x03, 12, 0x06, false, 0x03, 12},
      {"other divisor than CMOS selects", 0x03, 1, 0x06, true, 0x03, 12},
      {"other line format", 0x07, 1, 0x00, true, 0x03, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    sim::PlatformOptions options = test::ProgrammedCom1();
    options.uart.programmedLcr = c.lcr;
    options.uart.programmedDivisor = c.divisor;
    options.cmosRateSelect = c.cmos;
    test::SerialMachine machine(options);
    // Programming writes 0 to MCR, so a surviving 0x0B proves that this step was skipped.
    machine.Uart().Write(4, 8, 0x0B); // MCR as earlier firmware left it
    ASSERT_EQ(SerialPortInitialize(), RETURN_SUCCESS);

    EXPECT_EQ(machine.Uart().Lcr(), c.lcrAfter);
    EXPECT_EQ(machine.Uart().Divisor(), c.divisorAfter);
    // Detection touches neither LSR nor FCR, so an access to either one shows that the programming
    // path was taken.
    const bool waited = machine.Count(AccessKind::PortRead, 0x3FD) > 0;
    const bool fcrWritten = machine.Count(AccessKind::PortWrite, 0x3FA) > 0;
    EXPECT_EQ(waited, c.reprogrammed);
    EXPECT_EQ(fcrWritten, c.reprogrammed);
    EXPECT_EQ(machine.Uart().Mcr(), c.reprogrammed ? 0x00 : 0x0B);
    EXPECT_TRUE(machine.Breaches().Unexpected().empty());
  }
}

TEST(UartInitialize, ReachesCmosThroughPortsWithAMemoryMappedUart) {
  constexpr uint64_t kBase = 0xFED00000;
  host::SetSetting("PcdUartUseMmio", 1);
  host::SetSetting("PcdUartRegisterBase", kBase);
  sim::PlatformOptions options;
  options.uartPlacement = sim::UartPlacement::Mmio;
  options.uartBase = kBase;
  options.cmosRateSelect = 0x06;
  test::SerialMachine machine(options);
  ASSERT_EQ(SerialPortInitialize(), RETURN_SUCCESS);

  const auto trace = machine.UartAndCmosTrace(kBase);
  ASSERT_GE(trace.size(), 9u);
  // Detection takes entries 0 to 6, as in the port-mapped sequence, so the CMOS index write is
  // entry 7 and the data read entry 8.
  EXPECT_EQ(trace[7], PortWrite(8, 0x70, 0x6F));
  EXPECT_EQ(trace[8], PortRead(8, 0x71, 0x06));
  for (const sim::Access &access : trace) {
    // The base lies above the 16-bit port range, so the address alone tells UART accesses from
    // those to CMOS.
    if (access.address >= kBase) {
      EXPECT_TRUE(access.kind == AccessKind::MmioRead || access.kind == AccessKind::MmioWrite)
          << access;
    }
  }
  EXPECT_EQ(machine.Uart().Divisor(), 12);
  EXPECT_EQ(machine.Uart().Lcr(), 0x03);

  UINT8 text[] = "mmio";
  EXPECT_EQ(SerialPortWrite(text, 4), 4u);
  EXPECT_EQ(host::SerialOutput(), "mmio");
}

TEST(UartInitialize, WritesFcrWithDlabSetForThe64ByteFifo) {
  // The reset bits 1 and 2 are dropped from the value written: 0x27 becomes 0x21, the FIFO enable
  // plus the 64-byte bit.
  host::SetSetting("PcdUartFifoControl", 0x27);
  sim::PlatformOptions options;
  options.uart.kind = sim::UartKind::Uart16750;
  test::SerialMachine machine(options);
  ASSERT_EQ(SerialPortInitialize(), RETURN_SUCCESS);

  const auto trace = machine.UartAndCmosTrace();
  // The last eight accesses are the programming sequence, one longer than for the 16-byte FIFO
  // because of the additional FCR write.
  const std::vector<sim::Access> programming(trace.end() - 8, trace.end());
  const std::vector<sim::Access> expected = {
      PortWrite(8, 0x3FB, 0x80), PortWrite(8, 0x3F9, 0x00),
      PortWrite(8, 0x3F8, 0x01), PortWrite(8, 0x3FA, 0x21), // while DLAB is still set
      PortWrite(8, 0x3FB, 0x03), PortWrite(8, 0x3FA, 0x00),
      PortWrite(8, 0x3FA, 0x21), PortWrite(8, 0x3FC, 0x00),
  };
  // A 16750 accepts changes to FCR bit 5 only while DLAB is set, so the later FCR write of 0x00
  // does not undo the 64-byte mode.
  EXPECT_EQ(programming, expected);
  EXPECT_TRUE(machine.Uart().Fifo64Enabled());
}

TEST(UartInitialize, ReportsNoUartForBaseZero) {
  // No image is built so; the driver still copes.
  EXPECT_NE(host::ForceSetting("PcdUartRegisterBase", 0), std::nullopt);
  test::SerialMachine machine;
  EXPECT_EQ(SerialPortInitialize(), RETURN_DEVICE_ERROR);
  // Base zero is refused before the first register access, and CMOS is not read either.
  EXPECT_TRUE(machine.UartAndCmosTrace(0).empty());
  UINT8 byte = 'x';
  EXPECT_EQ(SerialPortWrite(&byte, 1), 0u);
}

// Registers that all read 0xFF satisfy every wait: an absent UART is
// programmed and written without blocking.
TEST(UartInitialize, DoesNotBlockOnAnAbsentUart) {
  sim::PlatformOptions options;
  options.uartPlacement = sim::UartPlacement::Absent;
  test::SerialMachine machine(options);
  EXPECT_EQ(SerialPortInitialize(), RETURN_SUCCESS);
  UINT8 text[] = "nobody listens";
  EXPECT_EQ(SerialPortWrite(text, 14), 14u);
  // One poll belongs to initialisation and one to the write, whose 14 bytes fit in a single burst.
  // LSR 0xFF has the transmitter-empty bit set, so both waits end at once.
  EXPECT_EQ(machine.Count(AccessKind::PortRead, 0x3FD), 2u); // one poll each
}

TEST(UartInitialize, GivesUpOnAStuckTransmitter) {
  sim::PlatformOptions options;
  options.uart.stuck = true;
  test::SerialMachine machine(options);
  // Taken after the machine is built, so that the difference covers the call alone.
  const uint64_t start = machine.Devices().clock.Now();
  EXPECT_EQ(SerialPortInitialize(), RETURN_DEVICE_ERROR);
  // Twice the drain of 16 frames of 12 bits at 9600 bit/s, and no more.
  EXPECT_GE(machine.Devices().clock.Now() - start, 40000000u);
  // The clock counts nanoseconds: 16 * 12 / 9600 s is 20 ms, doubled 40 ms. The upper bound leaves
  // 1 ms for the accesses around the wait.
  EXPECT_LE(machine.Devices().clock.Now() - start, 41000000u);
  EXPECT_EQ(machine.Count(AccessKind::PortWrite, 0x3FA), 0u); // not programmed
  // Detection had switched DLAB on and off again before the wait, so giving up leaves LCR at its
  // reset value.
  EXPECT_EQ(machine.Uart().Lcr(), 0x00);
}

} // namespace
} // namespace test
