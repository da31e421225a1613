// Each configuration access is one memory access of its own width inside the
// window at PcdPcieConfigBase, read-modify-write ones being a read and a write.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <Library/PciLib.h>
#include <Library/SerialPortLib.h>

#include "Platform/Host/HostSettings.h"
#include "Simulator/Devices/Platform/PlatformDevices.h"
#include "Tests/Support/PciTestMachine.h"
#include "Tests/Support/AccessSequence.h"

namespace test {
namespace {

// Configuration registers that all read one value and ignore writes.
class FixedRegisters : public sim::BusDevice {
public:
  uint64_t Read(uint64_t, unsigned) override { return 0xA5A5C3C3; }
  void Write(uint64_t, unsigned, uint64_t) override {}
};

TEST(PciLib, OneAccessOfItsWidthAtTheWindowBase) {
  constexpr uint64_t kBase = 0xE0000000;
  ASSERT_EQ(host::SetSetting("PcdPcieConfigBase", kBase), std::nullopt);
  test::PciTestMachine machine;
  FixedRegisters registers;
  machine.mmio.Map(kBase, 0x10000000, registers);
  const UINTN address = PCI_LIB_ADDRESS(0xFF, 0x1F, 7, 0xFFC); // the last register

  EXPECT_EQ(PciRead8(address + 1), 0xC3);
  EXPECT_EQ(PciRead16(address + 2), 0xC3C3);
  EXPECT_EQ(PciRead32(address), 0xA5A5C3C3u);
  EXPECT_EQ(PciWrite32(address, 0x12345678), 0x12345678u);
  EXPECT_EQ(PciOr16(address, 0x0300), 0xC3C3 | 0x0300);
  EXPECT_EQ(PciAnd16(address + 2, 0xFFFC), 0xC3C0);

  const uint64_t at = kBase + 0x0FFFFFFC;
  const std::vector<sim::Access> expected = {
      sim::MmioRead(8, at + 1, 0xC3),    sim::MmioRead(16, at + 2, 0xC3C3),
      sim::MmioRead(32, at, 0xA5A5C3C3), sim::MmioWrite(32, at, 0x12345678),
      sim::MmioRead(16, at, 0xC3C3),     sim::MmioWrite(16, at, 0xC3C3 | 0x0300),
      sim::MmioRead(16, at + 2, 0xC3C3), sim::MmioWrite(16, at + 2, 0xC3C0),
  };
  EXPECT_TRUE(SameAccesses(machine.trace.Entries(), expected));
  machine.mmio.Unmap(registers);
}

// The window holds 256 buses; an address past it is reported on the debug
// serial line.
TEST(PciLib, AddressPastTheWindowIsAsserted) {
  sim::PlatformDevices devices;
  sim::ScopedBinding binding(devices.AsBinding());
  ASSERT_EQ(SerialPortInitialize(), RETURN_SUCCESS);

  PciRead16(PCI_LIB_ADDRESS(0xFF, 0x1F, 7, 0xFFE));
  devices.uart.FinishTransmission();
  EXPECT_EQ(devices.uart.LineText(), "");

  PciRead16(0x10000000);
  devices.uart.FinishTransmission();
  EXPECT_THAT(devices.uart.LineText(),
              ::testing::MatchesRegex("ASSERT Library/PciLib/PciLib.cpp\\([0-9]+\\): "
                                      "Address < 0x10000000\r\n"));
}

} // namespace
} // namespace test
