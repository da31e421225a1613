// ProgramUartBar keeps an assigned BAR and gives an unassigned one the
// default base, masked, with one write and no read-back.
#include <gtest/gtest.h>

#include <IndustryStandard/Pci.h>

#include "Library/SerialPort/SerialPortInternal.h"
#include "Platform/Host/HostSettings.h"
#include "Tests/Support/PciTestMachine.h"

namespace test {
namespace {

constexpr uint32_t kBar = Cfg(0, 3, 0, PCI_CFG_BAR0);

struct BarCase {
  const char *name;
  sim::PciBarOptions bar;
  uint32_t defaultBase;
  uint32_t mask;
  uint32_t readsAs;              // the BAR before the call
  uint32_t expected;             // returned
  std::optional<uint32_t> write; // the one write, if any
};

void PrintTo(const BarCase &c, std::ostream *out) {
  *out << c.name;
}

class ProgramUartBarTest : public ::testing::TestWithParam<BarCase> {};

TEST_P(ProgramUartBarTest, KeepsOrAssignsTheBase) {
  const BarCase &c = GetParam();
  PciTestMachine machine;
  sim::PciUartFunctionOptions options;
  options.bars[0] = c.bar;
  machine.pci.AddUart(nullptr, 3, 0, options, machine.registers);

  EXPECT_EQ(ProgramUartBar(kBar, c.defaultBase, c.mask), c.expected);

  std::vector<ConfigAccess> expected = {Read(32, kBar, c.readsAs)};
  if (c.write)
    expected.push_back(Write(32, kBar, *c.write));
  EXPECT_EQ(machine.ConfigAccesses(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Bars, ProgramUartBarTest,
    ::testing::Values(
        BarCase{"UnassignedIo", {sim::PciBarKind::Io, 0, 8}, 0x3F8, 0xFFFFFFF8, 0x1, 0x3F8, 0x3F8},
        BarCase{"AssignedIoKeptUnwritten",
                {sim::PciBarKind::Io, 0x3F8, 8},
                0x2F8,
                0xFFFFFFF8,
                0x3F9,
                0x3F8,
                std::nullopt},
        // An I/O BAR of 4 ports can sit at 0x...4: the mask still drops bit 2.
        BarCase{"IoMaskDropsBitTwo",
                {sim::PciBarKind::Io, 0xE00C, 4},
                0x3F8,
                0xFFFFFFF8,
                0xE00D,
                0xE008,
                std::nullopt},
        // The default is masked too; bits the BAR cannot hold are not read back.
        BarCase{
            "DefaultMasked", {sim::PciBarKind::Io, 0, 8}, 0xE00F, 0xFFFFFFF8, 0x1, 0xE008, 0xE008},
        BarCase{"UnassignedMemory64",
                {sim::PciBarKind::Memory64, 0, 0x1000},
                0xFE000ABC,
                0xFFFFFFF0,
                0x4,
                0xFE000AB0,
                0xFE000AB0},
        BarCase{"AssignedMemory",
                {sim::PciBarKind::Memory32, 0xFE001000, 0x1000},
                0x3F8,
                0xFFFFFFF0,
                0xFE001000,
                0xFE001000,
                std::nullopt}),
    [](const ::testing::TestParamInfo<BarCase> &info) { return info.param.name; });

// The discovery's default is the low half of PcdUartRegisterBase.
TEST(ProgramUartBarDefault, LowHalfOfTheRegisterBase) {
  PciTestMachine machine;
  sim::PciUartFunctionOptions options;
  options.bars[0] = {sim::PciBarKind::Io, 0, 8};
  options.function.pmcsrOffset = 0;
  machine.pci.AddUart(nullptr, 3, 0, options, machine.registers);
  UsePath({{3, 0, 0}}, false);
  // An I/O base past 0xFFF8 builds no image; the driver still takes the low half.
  ASSERT_NE(host::ForceSetting("PcdUartRegisterBase", 0x500000E000ULL), std::nullopt);

  EXPECT_EQ(LocatePciUartBase(), 0xE000u);
  EXPECT_EQ(machine.ConfigWrites().front(), Write(32, kBar, 0xE000));
}

// A BAR given the default stays so even when the base then fails the window.
TEST(ProgramUartBarDefault, StaysProgrammedWhenTheWindowTestFails) {
  PciTestMachine machine;
  sim::PciUartFunctionOptions options;
  options.bars[0] = {sim::PciBarKind::Io, 0, 8};
  machine.pci.AddUart(nullptr, 3, 0, options, machine.registers);
  UsePath({{3, 0, 0x44}}, false);
  // Above 64 KiB: no image is built so, and the driver refuses it itself.
  ASSERT_NE(host::ForceSetting("PcdUartRegisterBase", 0x12000), std::nullopt);

  EXPECT_EQ(LocatePciUartBase(), 0u);
  EXPECT_EQ(machine.ConfigWrites(), std::vector<ConfigAccess>{Write(32, kBar, 0x12000)});
  EXPECT_EQ(machine.pci.Find(0, 3, 0)->ConfigRead(PCI_CFG_BAR0, 32), 0x12001u);
}

} // namespace
} // namespace test
