// The waveform against the UART model's own account of the line: where
// frames start, when the FIFO count falls, when THRE and TEMT rise, what a
// break does, and the control, status and bus signals.
#include <sstream>

#include <gtest/gtest.h>

#include "VcdReader.h"
#include "WaveformMachine.h"

namespace test {
namespace {

using test::WaveformMachine;

// Works in three stages: queue three bytes, let time pass on another device, then compare the dump
// with the model's line log. Checks one nanosecond before an edge and at the edge pin it to the
// exact nanosecond.
TEST(LineWaveformTest, FramesThatFollowOutOfTheFifoAreDrawnWhereTheyStarted) {
  // The UART is not touched while three frames go out, so the model learns
  // of the second and third only at the next LSR read, long after; the
  // dump must still show them at their times, and time must never go back.
  std::ostringstream out;
  WaveformMachine machine(out);
  machine.Program(0x03, 1);
  for (char byte : std::string("abc"))
    machine.Out(WaveformMachine::kThr, uint8_t(byte));
  const uint64_t frameNs = machine.Uart().FrameNs();
  // Four frame times outlast the three frames sent, so the line has long been idle when LSR is
  // read. The loop ends only because bus accesses move the virtual clock on.
  const uint64_t quietUntil = machine.Now() + 4 * frameNs;
  while (machine.Now() < quietUntil)
    machine.Devices().ports.Read(0x71, 8); // CMOS, not the UART
  machine.In(WaveformMachine::kLsr);
  machine.Finish();

  const test::VcdDump dump = test::ParseVcd(out.str());
  EXPECT_EQ(dump.timescale, "1 ns");
  EXPECT_TRUE(dump.timeNeverGoesBack);
  const std::vector<sim::LineByte> &line = machine.Uart().LineLog();
  ASSERT_EQ(line.size(), 3u);
  const test::VcdSignal &tx = dump.Signal("uart.tx"), &fifo = dump.Signal("uart.txFifo");
  const test::VcdSignal &thre = dump.Signal("uart.thre"), &temt = dump.Signal("uart.temt");
  for (const sim::LineByte &byte : line) {
    EXPECT_EQ(tx.At(byte.startNs - 1), 1u) << byte.value;
    EXPECT_EQ(tx.At(byte.startNs), 0u) << byte.value; // start bit
    EXPECT_EQ(temt.At(byte.startNs), 0u) << byte.value;
  }
  // The first byte goes straight on to the line, so of three written two wait in the FIFO. The
  // count falls as a frame starts, not as it ends: 2 to 1 at the second, 1 to 0 at the third.
  EXPECT_EQ(fifo.At(line[1].startNs - 1), 2u);
  EXPECT_EQ(fifo.At(line[1].startNs), 1u);
  EXPECT_EQ(fifo.At(line[2].startNs), 0u);
  // THRE rises when the FIFO empties, at the start of the last frame; TEMT waits until that frame
  // has left too, so the two edges lie one frame apart.
  EXPECT_EQ(thre.At(line[2].startNs - 1), 0u);
  EXPECT_EQ(thre.At(line[2].startNs), 1u);
  EXPECT_EQ(temt.At(line[2].endNs - 1), 0u);
  EXPECT_EQ(temt.At(line[2].endNs), 1u);
  EXPECT_EQ(dump.endNs, machine.Now());
}

TEST(LineWaveformTest, ABreakHoldsTheLineLowOverIdleAndOverAFrame) {
  std::ostringstream out;
  WaveformMachine machine(out);
  machine.Program(0x03, 1);
  // 0x43 is the format 0x03 with bit 6, break control, added, so data bits, parity and stop bits
  // stay as programmed.
  machine.Out(WaveformMachine::kLcr, 0x43);
  const uint64_t idleBreak = machine.Now();
  machine.Out(WaveformMachine::kLcr, 0x03);
  const uint64_t idleBreakEnd = machine.Now();

  // With every data bit high, a low level after the start bit can come only from the break.
  machine.Out(WaveformMachine::kThr, 0xFF); // all data bits high
  const uint64_t frameStart = machine.Now();
  const uint64_t frameNs = machine.Uart().FrameNs();
  // A fifth of a ten-bit frame is two bit times, so the break begins when the start bit is over
  // and the line is high; begun earlier, it would show no falling edge.
  while (machine.Now() < frameStart + frameNs / 5)
    machine.Devices().ports.Read(0x71, 8); // past the start bit
  machine.Out(WaveformMachine::kLcr, 0x43);
  const uint64_t frameBreak = machine.Now();
  // The frame runs out with the break still set, so its stop bit falls due while the line is held
  // low. Clearing the break first would let that bit show.
  machine.Uart().FinishTransmission();
  machine.Out(WaveformMachine::kLcr, 0x03);
  const uint64_t frameBreakEnd = machine.Now();
  machine.Finish();

  const test::VcdDump dump = test::ParseVcd(out.str());
  const test::VcdSignal &tx = dump.Signal("uart.tx");
  EXPECT_EQ(tx.At(idleBreak - 1), 1u);
  EXPECT_EQ(tx.At(idleBreak), 0u);
  EXPECT_EQ(tx.At(idleBreakEnd), 1u);
  // At divisor 1 a bit lasts about 8,680 ns, so 100 ns in is well inside the start bit.
  EXPECT_EQ(tx.At(frameStart + 100), 0u);     // start bit
  EXPECT_EQ(tx.At(frameBreak - 1), 1u);       // data bit 0
  EXPECT_EQ(tx.At(frameBreak), 0u);           // held low from the LCR write
  EXPECT_EQ(tx.At(frameStart + frameNs), 0u); // stop bit and idle hidden too
  EXPECT_EQ(tx.At(frameBreakEnd), 1u);
}

TEST(LineWaveformTest, ControlLinesFollowMcrMsrAndLcr) {
  std::ostringstream out;
  WaveformMachine machine(out);
  // 0x0B sets MCR bits 0, 1 and 3: DTR, RTS and OUT2. The dump shows a set bit as 1, although the
  // modem pins of a 16550 are active low.
  machine.Out(WaveformMachine::kMcr, 0x0B);
  const uint64_t raised = machine.Now();
  // 0xB0 sets MSR bits 4, 5 and 7, which are CTS, DSR and DCD; bit 6, the ring indicator, stays
  // clear.
  machine.Uart().SetModemStatus(0xB0);
  const uint64_t peer = machine.Now();
  // 0x83 is 0x03 with bit 7, DLAB, added; writing 0x03 below clears it again.
  machine.Out(WaveformMachine::kLcr, 0x83);
  const uint64_t dlab = machine.Now();
  machine.Out(WaveformMachine::kMcr, 0x00);
  machine.Out(WaveformMachine::kLcr, 0x03);
  const uint64_t lowered = machine.Now();
  machine.Finish();

  const test::VcdDump dump = test::ParseVcd(out.str());
  for (const char *name : {"uart.dtr", "uart.rts", "uart.out2"}) {
    EXPECT_EQ(dump.Signal(name).At(raised - 1), 0u) << name;
    EXPECT_EQ(dump.Signal(name).At(raised), 1u) << name;
    EXPECT_EQ(dump.Signal(name).At(lowered), 0u) << name;
  }
  for (const char *name : {"uart.cts", "uart.dsr", "uart.dcd"}) {
    EXPECT_EQ(dump.Signal(name).At(peer - 1), 0u) << name;
    EXPECT_EQ(dump.Signal(name).At(peer), 1u) << name;
  }
  EXPECT_EQ(dump.Signal("uart.dlab").At(dlab - 1), 0u);
  EXPECT_EQ(dump.Signal("uart.dlab").At(dlab), 1u);
  EXPECT_EQ(dump.Signal("uart.dlab").At(lowered), 0u);
}

// The clock read right after an access is the time of its strobe, so each saved time serves as the
// place to look in the dump.
TEST(LineWaveformTest, EachAccessStrobesOneNanosecondWithItsAddressAndData) {
  std::ostringstream out;
  WaveformMachine machine(out);
  machine.Out(WaveformMachine::kLcr, 0x80);
  const uint64_t write = machine.Now();
  machine.Devices().ports.Read(0xCFC, 32); // configuration data port
  const uint64_t configRead = machine.Now();
  // A memory access to configuration space raises the same write strobe as a port write, with its
  // full address; bus.config tells it from an ordinary access.
  machine.Devices().mmio.Write(0x80000000 + 0x04, 16, 0x0001); // configuration window
  const uint64_t configWrite = machine.Now();
  machine.Finish();

  const test::VcdDump dump = test::ParseVcd(out.str());
  const test::VcdSignal &ioWrite = dump.Signal("bus.ioWrite"), &ioRead = dump.Signal("bus.ioRead");
  const test::VcdSignal &config = dump.Signal("bus.config");
  EXPECT_EQ(ioWrite.At(write - 1), 0u);
  EXPECT_EQ(ioWrite.At(write), 1u);
  EXPECT_EQ(ioWrite.At(write + 1), 0u);
  // LCR is register 3, so the address is 0x3F8 + 3 = 0x3FB.
  EXPECT_EQ(dump.Signal("bus.ioAddress").At(write), 0x3FBu);
  EXPECT_EQ(dump.Signal("bus.ioData").At(write), 0x80u);
  EXPECT_EQ(config.At(write), 0u);

  EXPECT_EQ(ioRead.At(configRead), 1u);
  EXPECT_EQ(ioRead.At(configRead + 1), 0u);
  EXPECT_EQ(dump.Signal("bus.ioData").At(configRead), 0xFFFFFFFFu); // nothing there
  EXPECT_EQ(config.At(configRead), 1u);
  EXPECT_EQ(config.At(configRead + 1), 0u);
  EXPECT_EQ(ioWrite.At(configWrite), 1u);
  EXPECT_EQ(config.At(configWrite), 1u);
  EXPECT_EQ(dump.Signal("bus.ioAddress").At(configWrite), 0x80000004u);
}

TEST(LineWaveformTest, OneBitDumpLeavesTheVectorsOutAndKeepsTheRest) {
  std::ostringstream full, oneBit;
  // Both runs make the same accesses from a new machine, so their clocks agree and the changes can
  // be compared with their times. Pointers are used because a stream cannot be copied into the
  // pair.
  for (auto [out, vectors] : {std::pair{&full, true}, std::pair{&oneBit, false}}) {
    WaveformMachine machine(*out, vectors);
    machine.Program(0x03, 1);
    for (char byte : std::string("ok\r\n"))
      machine.Out(WaveformMachine::kThr, uint8_t(byte));
    machine.Finish();
  }
  const test::VcdDump withVectors = test::ParseVcd(full.str());
  const test::VcdDump bits = test::ParseVcd(oneBit.str());
  for (const char *name : {"uart.txFifo", "bus.ioAddress", "bus.ioData"}) {
    EXPECT_GT(withVectors.Signal(name).width, 1u) << name;
    // The map is asked directly because Signal() would fail the test for a name that is rightly
    // absent.
    EXPECT_FALSE(bits.signals.contains(name)) << name;
  }
  for (const auto &[name, signal] : bits.signals) {
    EXPECT_EQ(signal.width, 1u) << name;
    EXPECT_EQ(signal.changes, withVectors.Signal(name).changes) << name;
  }
  // The loop above sees only signals the small dump has, so a lost one shows only in this count:
  // ten of the UART (tx, thre, temt, dtr, rts, out2, cts, dsr, dcd, dlab) and three of the bus
  // (ioWrite, ioRead, config).
  EXPECT_EQ(bits.signals.size(), 13u);
}

} // namespace
} // namespace test
