// The read-only part of the discovery: the bridge walk, the BAR choice and
// the window test, each failure returning 0 before anything is written.
#include <gtest/gtest.h>

#include <IndustryStandard/Pci.h>

#include "Library/SerialPort/SerialPortInternal.h"
#include "Platform/Host/HostSettings.h"
#include "Simulator/Devices/Pci/PciTopologyBuilder.h"
#include "Tests/Support/PciTestMachine.h"

namespace test {
namespace {

using sim::PciBarKind;

// The reads expected while one bridge is checked on the way down, in order: bus numbers first,
// then the I/O base and limit, each followed by its upper half. One value serves as both base and
// limit because the window is a single 4 KiB block: 0xE1 means block 0xE, thus 0xE000 to 0xEFFF,
// and its low digit 1 reports 32-bit decoding, without which the upper halves would not be read.
// The subordinate bus is fixed at 2, the UART's bus in this topology.
std::vector<ConfigAccess> BridgeWalk(uint32_t bridge, uint8_t secondary, uint8_t ioBase) {
  return {Read(8, bridge + PCI_CFG_SECONDARY_BUS, secondary),
          Read(8, bridge + PCI_CFG_SUBORDINATE_BUS, 2),
          Read(8, bridge + PCI_CFG_IO_BASE, ioBase),
          Read(16, bridge + PCI_CFG_IO_BASE_UPPER16, 0),
          Read(8, bridge + PCI_CFG_IO_LIMIT, ioBase),
          Read(16, bridge + PCI_CFG_IO_LIMIT_UPPER16, 0)};
}

TEST(PciDiscovery, TwoBridgeIoPathInExactOrder) {
  PciTestMachine machine;
  sim::TwoBridgeUart topology = sim::BuildTwoBridgeUart(machine.pci, machine.registers);
  UsePath(topology.path, false);

  EXPECT_EQ(LocatePciUartBase(), 0xE000u);

  // Each function's presence, then its power management capability and
  // power state, are read before anything else at or below it.
  const auto probe = [](uint32_t function) {
    // The path entry gives the offset of the power state register, 0x44. The capability ID lies
    // four bytes lower, at 0x40, and is read first to prove that 0x44 really belongs to power
    // management.
    return std::vector<ConfigAccess>{Read(16, function + PCI_CFG_VENDOR_ID, 0xFFFE),
                                     Read(8, function + 0x40, PCI_CAP_ID_PM),
                                     Read(16, function + 0x44, 0)}; // D0 already
  };
  // The expected list grows in walk order, since a function's address is known only once the
  // bridge above it has given its secondary bus.
  std::vector<ConfigAccess> expected = probe(kUpperBridge);
  for (const ConfigAccess &access : BridgeWalk(kUpperBridge, 1, 0xE1))
    expected.push_back(access);
  for (const ConfigAccess &access : probe(kLowerBridge))
    expected.push_back(access);
  for (const ConfigAccess &access : BridgeWalk(kLowerBridge, 2, 0xE1))
    expected.push_back(access);
  for (const ConfigAccess &access : probe(kUartFunction))
    expected.push_back(access);
  // No write appears until the whole path and the BAR have passed their checks. The second pass
  // then goes down from bus 0 again, reading each secondary bus anew between the command writes,
  // and sets the UART's own decode bit last, when both bridges already forward to it.
  const std::vector<ConfigAccess> rest = {
      Read(32, kUartFunction + 0x10, 0xE001), // BAR choice
      Read(32, kUartFunction + 0x10, 0xE001), // ProgramUartBar: assigned, kept
      Read(16, kUpperBridge + PCI_CFG_COMMAND, 0),
      Write(16, kUpperBridge + PCI_CFG_COMMAND, PCI_COMMAND_IO_SPACE),
      Read(8, kUpperBridge + PCI_CFG_SECONDARY_BUS, 1),
      Read(16, kLowerBridge + PCI_CFG_COMMAND, 0),
      Write(16, kLowerBridge + PCI_CFG_COMMAND, PCI_COMMAND_IO_SPACE),
      Read(8, kLowerBridge + PCI_CFG_SECONDARY_BUS, 2),
      Read(16, kUartFunction + PCI_CFG_COMMAND, 0),
      Write(16, kUartFunction + PCI_CFG_COMMAND, PCI_COMMAND_IO_SPACE),
  };
  expected.insert(expected.end(), rest.begin(), rest.end());
  // The whole sequence is compared, so an extra, missing or swapped access fails the test even if
  // the base is right.
  EXPECT_EQ(machine.ConfigAccesses(), expected);
  EXPECT_EQ(topology.uart.ReachableAt(), std::optional<uint64_t>(0xE000));
  EXPECT_TRUE(machine.registers.writes.empty()); // in D0 already: no FCR write
}

// Only the window of the selected kind is read, and the upper I/O halves
// only from bridges that report 32-bit I/O decoding.
TEST(PciDiscovery, ReadsOnlyTheWindowsItTests) {
  const uint32_t ioRegisters[] = {PCI_CFG_IO_BASE, PCI_CFG_IO_LIMIT, PCI_CFG_IO_BASE_UPPER16,
                                  PCI_CFG_IO_LIMIT_UPPER16};
  const uint32_t upperHalves[] = {PCI_CFG_IO_BASE_UPPER16, PCI_CFG_IO_LIMIT_UPPER16};
  const uint32_t memoryRegisters[] = {PCI_CFG_MEMORY_BASE, PCI_CFG_MEMORY_LIMIT};
  struct Case {
    const char *name;
    bool memory;
    bool io32;
    uint64_t base;
    std::vector<uint32_t> untouched;
  };
  // The memory case keeps 32-bit I/O decoding on, so its upper I/O halves stay unread because of
  // the kind of BAR and not because the bridge lacks them.
  const Case cases[] = {
      {"memory", true, true, 0xFE000000, {std::begin(ioRegisters), std::end(ioRegisters)}},
      {"16-bit I/O", false, false, 0xE000, {std::begin(upperHalves), std::end(upperHalves)}},
      {"32-bit I/O", false, true, 0xE000, {std::begin(memoryRegisters), std::end(memoryRegisters)}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PciTestMachine machine;
    sim::TwoBridgeOptions options;
    options.memoryBar = c.memory;
    options.bridgeIo32 = c.io32;
    sim::TwoBridgeUart topology = sim::BuildTwoBridgeUart(machine.pci, machine.registers, options);
    UsePath(topology.path, c.memory);

    EXPECT_EQ(LocatePciUartBase(), c.base);
    for (uint32_t bridge : {kUpperBridge, kLowerBridge}) {
      for (uint32_t reg : c.untouched)
        EXPECT_FALSE(machine.Touched(bridge + reg)) << reg;
    }
    // A register left unread must not cost the result: the UART still has to answer after the
    // call.
    EXPECT_TRUE(topology.uart.ReachableAt().has_value());
  }
}

// Each case breaks one bridge register; the walk stops before the UART.
TEST(PciDiscovery, BridgeWalkFailures) {
  struct Case {
    const char *name;
    bool memory;
    // A full configuration address, with bus, device and function above the 12-bit register
    // offset, so a case can name either bridge.
    uint32_t reg;
    unsigned width;
    uint64_t value;
    uint32_t expected;
  };
  // The intact windows are 0xE000 to 0xEFFF for I/O and 0xFE000000 to 0xFE0FFFFF for memory. An
  // I/O limit of 0xD0 ends at 0xDFFF, below its base; 0xF0 ends at 0xFFFF, past the upper bridge's
  // 0xEFFF; an upper half of 1 moves the base to 0x1E000. A memory limit of 0xFD00 ends below its
  // base, and a base of 0xFF00 starts at 0xFF000000, above the upper limit.
  const Case cases[] = {
      {"upper secondary bus 0", false, kUpperBridge + PCI_CFG_SECONDARY_BUS, 8, 0, 0},
      {"upper secondary 3 above subordinate 2", false, kUpperBridge + PCI_CFG_SECONDARY_BUS, 8, 3,
       0},
      {"lower secondary bus 0", false, kLowerBridge + PCI_CFG_SECONDARY_BUS, 8, 0, 0},
      {"lower I/O window inverted", false, kLowerBridge + PCI_CFG_IO_LIMIT, 8, 0xD0, 0},
      {"lower I/O window reaching past the upper limit", false, kLowerBridge + PCI_CFG_IO_LIMIT, 8,
       0xF0, 0},
      {"lower I/O window starting below the upper base", false, kLowerBridge + PCI_CFG_IO_BASE, 8,
       0xD0, 0},
      {"upper I/O window above 64 KiB", false, kUpperBridge + PCI_CFG_IO_BASE_UPPER16, 16, 1, 0},
      {"lower memory window inverted", true, kLowerBridge + PCI_CFG_MEMORY_LIMIT, 16, 0xFD00, 0},
      {"lower memory window above the upper limit", true, kLowerBridge + PCI_CFG_MEMORY_BASE, 16,
       0xFF00, 0},
      // A memory window switched off does not matter to an I/O UART.
      {"memory window inverted, I/O path", false, kLowerBridge + PCI_CFG_MEMORY_LIMIT, 16, 0xFD00,
       0xE000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PciTestMachine machine;
    sim::TwoBridgeOptions options;
    options.memoryBar = c.memory;
    sim::TwoBridgeUart topology = sim::BuildTwoBridgeUart(machine.pci, machine.registers, options);
    // Splits the address into bus (bits 20 and up), device (19-15) and function (14-12): 0xE0000
    // is bus 0, device 0x1C, function 0. The value goes straight into the simulated function and
    // leaves no entry in the trace, so the check for no configuration writes below still holds.
    // The function must exist, as the result is used at once.
    machine.pci.Find(c.reg >> 20, (c.reg >> 15) & 0x1F, (c.reg >> 12) & 7)
        ->ConfigWrite(c.reg & 0xFFF, c.width, c.value);
    UsePath(topology.path, c.memory);

    EXPECT_EQ(LocatePciUartBase(), c.expected);
    if (c.expected == 0) {
      EXPECT_EQ(machine.ConfigWrites(), std::vector<ConfigAccess>{});
      // An untouched BAR 0 shows that the walk ended at the bridges and not at a later check.
      EXPECT_FALSE(machine.Touched(kUartFunction + PCI_CFG_BAR0));
    }
  }
}

struct BarChoiceCase {
  const char *name;
  bool memory;
  std::array<sim::PciBarOptions, 6> bars;
  // Index of the BAR that leads to the UART's registers; the cases that expect 0 leave it at 0.
  unsigned registersBar;
  uint32_t expected;
  // A successful case ends with the chosen offset twice or, for a 64-bit BAR, with its upper half
  // in between. A failing case has no such repeat.
  std::vector<uint32_t> barsRead; // BAR offsets read, in order
};

// GoogleTest finds this by the argument's namespace and prints the name in place of the raw bytes
// of the structure.
void PrintTo(const BarChoiceCase &c, std::ostream *out) {
  *out << c.name;
}

class BarChoiceTest : public ::testing::TestWithParam<BarChoiceCase> {};

// The UART alone on bus 0. The chosen BAR is read again by ProgramUartBar;
// a 64-bit BAR's upper half is read only to check it is 0.
TEST_P(BarChoiceTest, FirstBarOfTheWantedKind) {
  const BarChoiceCase &c = GetParam();
  PciTestMachine machine;
  sim::PciUartFunctionOptions options;
  options.bars = c.bars;
  options.registersBar = c.registersBar;
  machine.pci.AddUart(nullptr, 3, 0, options, machine.registers);
  // The last field, the power management offset, is 0, so no capability or power state is read and
  // the UART is taken as awake.
  UsePath({{3, 0, 0}}, c.memory);

  EXPECT_EQ(LocatePciUartBase(), c.expected);

  std::vector<uint32_t> barsRead;
  for (const ConfigAccess &access : machine.ConfigAccesses()) {
    // Keeps just the six BAR registers, 0x10 to 0x24; the vendor ID and command accesses are left
    // out of the comparison.
    if (access.address >= Cfg(0, 3, 0, 0x10) && access.address <= Cfg(0, 3, 0, 0x24)) {
      barsRead.push_back(access.address & 0xFFF);
    }
  }
  EXPECT_EQ(barsRead, c.barsRead);
  if (c.expected == 0) {
    EXPECT_EQ(machine.ConfigWrites(), std::vector<ConfigAccess>{});
  }
}

constexpr sim::PciBarOptions kMem32{PciBarKind::Memory32, 0xFE000000, 0x1000};
// Reads back as 0xE001: bit 0 marks an I/O BAR and is not part of the base.
constexpr sim::PciBarOptions kIo{PciBarKind::Io, 0xE000, 8};
constexpr sim::PciBarOptions kNone{};
constexpr sim::PciBarOptions kMem64Low{PciBarKind::Memory64, 0xFE000000, 0x1000};
// Upper half 0x1: bit 0 set, as an I/O BAR would have it.
constexpr sim::PciBarOptions kMem64High{PciBarKind::Memory64, 0x1FE000000, 0x1000};

// In the first case 0x10 and 0x14 are memory and passed over, 0x18 fits and is read once more. A
// memory BAR above 4 GiB ends the search with 0 after its upper half: the later BARs are not
// tried. Case names become part of the test names, so they must be unique and without spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Bars, BarChoiceTest,
    ::testing::Values(BarChoiceCase{"IoAfterTwoMemoryBars",
                                    false,
                                    {kMem32, kMem32, kIo, kNone, kNone, kNone},
                                    2,
                                    0xE000,
                                    {0x10, 0x14, 0x18, 0x18}},
                      BarChoiceCase{"MemoryAfterAnIoBar",
                                    true,
                                    {kIo, kMem32, kNone, kNone, kNone, kNone},
                                    1,
                                    0xFE000000,
                                    {0x10, 0x14, 0x14}},
                      // The upper half would pass for an I/O BAR; it is skipped unread.
                      BarChoiceCase{"IoSkipsTheUpperHalfOfA64BitBar",
                                    false,
                                    {kMem64High, kNone, kIo, kNone, kNone, kNone},
                                    2,
                                    0xE000,
                                    {0x10, 0x18, 0x18}},
                      BarChoiceCase{"Memory64BelowFourGiB",
                                    true,
                                    {kMem64Low, kNone, kNone, kNone, kNone, kNone},
                                    0,
                                    0xFE000000,
                                    {0x10, 0x14, 0x10}},
                      BarChoiceCase{"Memory64AboveFourGiBUnusable",
                                    true,
                                    {kMem64High, kNone, kNone, kNone, kNone, kNone},
                                    0,
                                    0,
                                    {0x10, 0x14}},
                      BarChoiceCase{"NoIoBar",
                                    false,
                                    {kMem32, kMem32, kMem32, kMem32, kMem32, kMem32},
                                    0,
                                    0,
                                    {0x10, 0x14, 0x18, 0x1C, 0x20, 0x24}},
                      BarChoiceCase{"NoMemoryBar",
                                    true,
                                    {kIo, kIo, kIo, kIo, kIo, kIo},
                                    0,
                                    0,
                                    {0x10, 0x14, 0x18, 0x1C, 0x20, 0x24}}),
    [](const ::testing::TestParamInfo<BarChoiceCase> &info) { return info.param.name; });

// Window test of the base: block (base >> 12) for I/O, (base >> 16) AND
// 0xFFF0 for memory, against the innermost bridge's window.
TEST(PciDiscovery, BaseMustLieInTheInnermostWindow) {
  struct Case {
    bool memory;
    uint64_t address;
    bool inside;
  };
  // Both edges of each window. 0xEFF8 is in block 0xE, the only one open, while 0xF000 and 0xD000
  // are its neighbours. For memory, 0xFE0FF000 gives 0xFE0F and, masked, 0xFE00, which is inside;
  // 0xFE100000 gives 0xFE10 and 0xFDF00000 gives 0xFDF0, one megabyte block too high and too low.
  const Case cases[] = {
      {false, 0xEFF8, true},    {false, 0xF000, false},    {false, 0xD000, false},
      {true, 0xFE0FF000, true}, {true, 0xFE100000, false}, {true, 0xFDF00000, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.address);
    PciTestMachine machine;
    sim::TwoBridgeOptions options;
    options.memoryBar = c.memory;
    options.uartAddress = c.address;
    sim::TwoBridgeUart topology = sim::BuildTwoBridgeUart(machine.pci, machine.registers, options);
    UsePath(topology.path, c.memory);

    EXPECT_EQ(LocatePciUartBase(), c.inside ? c.address : 0);
    // A base outside must leave the decode bits alone, and one inside must have led to writes.
    EXPECT_EQ(machine.ConfigWrites().empty(), !c.inside);
  }
}

TEST(PciDiscovery, UartAloneOnBusZeroIsTestedAgainstBusZeroWindows) {
  struct Case {
    bool memory;
    uint64_t address;
    uint32_t expected;
  };
  // Without a bridge the limits are those of bus 0: I/O blocks up to 0xF, so 0xFFF8 passes and
  // 0x10000, block 0x10, is refused. The memory case sits in the last megabyte below 4 GiB, which
  // must still pass.
  const Case cases[] = {
      {false, 0xFFF8, 0xFFF8}, {false, 0x10000, 0}, {true, 0xFFFFF000, 0xFFFFF000}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.address);
    PciTestMachine machine;
    sim::PciUartFunctionOptions options;
    options.bars[0] = {c.memory ? PciBarKind::Memory32 : PciBarKind::Io, c.address, 0};
    machine.pci.AddUart(nullptr, 0x1F, 7, options, machine.registers);
    UsePath({{0x1F, 7, 0}}, c.memory);

    EXPECT_EQ(LocatePciUartBase(), c.expected);
    // No bridge register is read: the UART's presence probe, then its BAR 0.
    ASSERT_GE(machine.ConfigAccesses().size(), 2u);
    // With a bridge register read first, or a power management probe, the second access would not
    // be BAR 0. The size is asserted beforehand because indexing a shorter vector is undefined.
    EXPECT_EQ(machine.ConfigAccesses()[0].address, Cfg(0, 0x1F, 7, PCI_CFG_VENDOR_ID));
    EXPECT_EQ(machine.ConfigAccesses()[1].address, Cfg(0, 0x1F, 7, PCI_CFG_BAR0));
  }
}

// Device numbers keep bits 4-0 and function numbers bits 2-0.
TEST(PciDiscovery, DeviceAndFunctionAreMasked) {
  PciTestMachine machine;
  sim::TwoBridgeOptions options;
  options.uartDevice = 3;
  options.uartFunction = 5;
  sim::TwoBridgeUart topology = sim::BuildTwoBridgeUart(machine.pci, machine.registers, options);
  // Works on a copy, so the topology keeps the real numbers. Unmasked, device 0xFC shifted left by
  // 15 is 0x7E0000, which would run into the bus bits and address bus 7; function 0x0D would
  // likewise spill into the device number.
  std::vector<UART_PCI_PATH_ENTRY> path = topology.path;
  path[0].Device = 0xFC;   // 0x1C
  path[0].Function = 0xF8; // 0
  path[2].Device = 0x63;   // 3
  path[2].Function = 0x0D; // 5
  // No image is built with such a path; the driver masks it all the same.
  ASSERT_NE(host::ForceUartPciDevicePath(path), std::nullopt);

  // The setting reports a complaint about the path, yet the path takes effect: the UART at device
  // 3, function 5 is found through it.
  EXPECT_EQ(LocatePciUartBase(), 0xE000u);
  EXPECT_TRUE(topology.uart.ReachableAt().has_value());
}

} // namespace
} // namespace test
