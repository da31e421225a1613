// The platform serial enabling against the simulated LPC bridge and Super
// I/O: the exact access sequence, the activation test and what the devices
// hold afterwards.
#include <gtest/gtest.h>

#include <Library/PlatformHookLib.h>

#include "Library/PlatformSerialHook/PlatformSerialHookInternal.h"
#include "Tests/Support/SerialMachine.h"
#include "Tests/Support/AccessSequence.h"

namespace test {
namespace {

using sim::Access;
using sim::PortRead;
using sim::PortWrite;

constexpr uint64_t kIndex = 0x370, kData = 0x371;

// The serial table's 20 writes: COM1 at 0x3F8 IRQ 4, COM2 at 0x2F8 IRQ 3.
std::vector<Access> SerialTableWrites() {
  const uint8_t pairs[][2] = {{0x07, 0x02}, {0x60, 0x03}, {0x61, 0xF8}, {0x70, 0x04}, {0x30, 0x01},
                              {0x07, 0x03}, {0x60, 0x02}, {0x61, 0xF8}, {0x70, 0x03}, {0x30, 0x01}};
  std::vector<Access> writes;
  for (const auto &p : pairs) {
    writes.push_back(PortWrite(8, kIndex, p[0]));
    writes.push_back(PortWrite(8, kData, p[1]));
  }
  return writes;
}

TEST(PlatformSerialHook, MakesExactlyTheseAccessesWhenNoSerialDeviceIsActive) {
  test::SerialMachine machine;
  sim::SuperIo &sio = machine.Devices().superIo;
  sio.SetRegister(0x11, 0xF0, 0xFF); // the update keeps every bit but 1 and 2
  sio.SetRegister(0x11, 0x30, 0x80);
  ASSERT_EQ(PlatformHookSerialPortInitialize(), RETURN_SUCCESS);

  std::vector<Access> expected = {
      PortWrite(32, 0xCF8, 0x8000F880), PortWrite(32, 0xCFC, 0x040B1010),
      // Prepare table: select, read, write back for each of the five.
      PortWrite(8, kIndex, 0x07), PortRead(8, kData, 0x00), PortWrite(8, kData, 0x11),
      PortWrite(8, kIndex, 0x60), PortRead(8, kData, 0x00), PortWrite(8, kData, 0x0C),
      PortWrite(8, kIndex, 0x61), PortRead(8, kData, 0x00), PortWrite(8, kData, 0xB0),
      PortWrite(8, kIndex, 0xF0), PortRead(8, kData, 0xFF), PortWrite(8, kData, 0xF9),
      PortWrite(8, kIndex, 0x30), PortRead(8, kData, 0x80), PortWrite(8, kData, 0x81),
      // Activation probe of logical devices 2 and 3.
      PortWrite(8, kIndex, 0x07), PortWrite(8, kData, 0x02), PortWrite(8, kIndex, 0x30),
      PortRead(8, kData, 0x00), PortWrite(8, kIndex, 0x07), PortWrite(8, kData, 0x03),
      PortWrite(8, kIndex, 0x30), PortRead(8, kData, 0x00)};
  const auto serial = SerialTableWrites();
  expected.insert(expected.end(), serial.begin(), serial.end());
  ASSERT_EQ(expected.size(), 2u + 15 + 8 + 20);
  EXPECT_TRUE(SameAccesses(machine.Trace(), expected));

  const sim::LpcBridge &lpc = machine.Devices().lpc;
  EXPECT_EQ(lpc.DecodeRanges(), 0x1010);
  EXPECT_EQ(lpc.DecodeEnables(), 0x040B);
  EXPECT_TRUE(sio.DeviceActiveAt(0x02, 0x3F8));
  EXPECT_TRUE(sio.DeviceActiveAt(0x03, 0x2F8));
  EXPECT_TRUE(sio.DeviceActiveAt(0x11, 0x0CB0));
  EXPECT_EQ(sio.Register(0x02, 0x70), 4);
  EXPECT_EQ(sio.Register(0x03, 0x70), 3);
  EXPECT_EQ(sio.Selected(), 0x03);
}

TEST(PlatformSerialHook, OnlyAnActivationByteOfExactlyOneCountsAsConfigured) {
  const struct {
    uint8_t device2;
    uint8_t device3;
    bool tableWritten;
  } cases[] = {
      {0x01, 0x00, false}, {0x01, 0x5A, false}, {0x00, 0x01, false},
      {0x01, 0x01, false}, {0x00, 0x00, true},  {0x03, 0x00, true},
      {0x81, 0x00, true},  {0x00, 0x81, true},  {0x03, 0xFF, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "device 2: " << int{c.device2} << ", device 3: " << int{c.device3});
    test::SerialMachine machine;
    sim::SuperIo &sio = machine.Devices().superIo;
    sio.SetRegister(0x02, 0x30, c.device2);
    sio.SetRegister(0x03, 0x30, c.device3);
    ASSERT_EQ(PlatformHookSerialPortInitialize(), RETURN_SUCCESS);

    const auto trace = machine.Trace();
    ASSERT_EQ(trace.size(), c.tableWritten ? 45u : 25u);
    EXPECT_EQ(trace[20], PortRead(8, kData, c.device2));
    EXPECT_EQ(trace[24], PortRead(8, kData, c.device3));
    if (c.tableWritten) {
      EXPECT_EQ(std::vector<Access>(trace.begin() + 25, trace.end()), SerialTableWrites());
    } else {
      EXPECT_EQ(sio.Register(0x02, 0x60), 0x00); // bases left alone
    }
  }
}

TEST(PlatformSerialHook, WritesTheSerialTableWhenNoSuperIoAnswers) {
  sim::PlatformOptions options;
  options.superIoPresent = false;
  test::SerialMachine machine(options);
  ASSERT_EQ(PlatformHookSerialPortInitialize(), RETURN_SUCCESS);
  const auto trace = machine.Trace();
  ASSERT_EQ(trace.size(), 45u);
  EXPECT_EQ(trace[20], PortRead(8, kData, 0xFF));
  EXPECT_EQ(trace[24], PortRead(8, kData, 0xFF));
  EXPECT_EQ(std::vector<Access>(trace.begin() + 25, trace.end()), SerialTableWrites());
}

TEST(PlatformSerialHook, AppliesThePrepareUpdatesOnEveryCall) {
  test::SerialMachine machine;
  ASSERT_EQ(PlatformHookSerialPortInitialize(), RETURN_SUCCESS);
  sim::SuperIo &sio = machine.Devices().superIo;
  // Someone changes the prepared device between two loads.
  sio.SetRegister(0x11, 0x61, 0x00);
  sio.SetRegister(0x11, 0xF0, 0x07);
  sio.SetRegister(0x11, 0x30, 0x00);
  machine.ClearTrace();

  ASSERT_EQ(PlatformHookSerialPortInitialize(), RETURN_SUCCESS);
  EXPECT_EQ(machine.Trace().size(), 25u); // serial devices are active now
  EXPECT_TRUE(sio.DeviceActiveAt(0x11, 0x0CB0));
  EXPECT_EQ(sio.Register(0x11, 0xF0), 0x01);
}

// The Super I/O sits behind the LPC bridge: without the decode the serial
// configuration reaches nothing, which is why the decode comes first.
TEST(PlatformSerialHook, SuperIoIsUnreachableBeforeTheLpcDecode) {
  test::SerialMachine machine;
  ConfigureSuperIoSerial();
  const auto trace = machine.Trace();
  ASSERT_EQ(trace.size(), 43u);
  EXPECT_EQ(trace[1], PortRead(8, kData, 0xFF));
  EXPECT_FALSE(machine.Devices().superIo.DeviceActiveAt(0x02, 0x3F8));
  EXPECT_EQ(machine.Devices().superIo.Selected(), 0x00);
}

} // namespace
} // namespace test
