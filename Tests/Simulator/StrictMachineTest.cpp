// A bound machine fails the test on every rule the driver broke and the
// test did not mark expected, naming where among the accesses it happened.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "Simulator/Binding.h"
#include "Simulator/Devices/AccessTrace.h"
#include "Simulator/Devices/Pci/PciExpress.h"
#include "Simulator/Devices/Platform/PlatformDevices.h"
#include "Tests/Support/AccessSequence.h"

namespace test {
namespace {

sim::PlatformOptions UartAtCom1() {
  return {.uartPlacement = sim::UartPlacement::Port};
}

constexpr uint64_t kIer = 0x3F9;

TEST(StrictMachine, AnUnexpectedBreachFailsWithItsPlace) {
  EXPECT_NONFATAL_FAILURE(
      {
        sim::PlatformDevices devices(UartAtCom1());
        sim::ScopedBinding binding(devices.AsBinding());
        devices.ports.Read(0x3FD, 8);
        devices.ports.Write(kIer, 8, 0);
      },
      "UART: 8-bit write of 0x00 to port 0x3f9: interrupt enable register accessed (the output "
      "is polled) [driver, at port/MMIO access 1 and memory access 0]");
}

TEST(StrictMachine, AMarkedBreachPassesAndIsMarkedOnce) {
  sim::PlatformDevices devices(UartAtCom1());
  sim::ScopedBinding binding(devices.AsBinding());
  devices.ports.Write(kIer, 8, 0);
  devices.ports.Write(0x3FD, 8, 0); // LSR is read-only

  EXPECT_EQ(binding.Breaches().Expect("interrupt enable"), 1u);
  EXPECT_EQ(binding.Breaches().Expect("interrupt enable"), 0u);
  ASSERT_EQ(binding.Breaches().Unexpected().size(), 1u);
  EXPECT_EQ(binding.Breaches().Unexpected()[0].rule, "LSR or MSR written (read-only)");
  EXPECT_EQ(binding.Breaches().Expect("LSR or MSR"), 1u);
}

// The failure is the test's own: it points at the test, not at the runner.
TEST(StrictMachine, AnUnexpectedBreachFailsAtTheTest) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    sim::PlatformDevices devices(UartAtCom1());
    sim::ScopedBinding binding(devices.AsBinding());
    devices.ports.Write(kIer, 8, 0);
  }
  ASSERT_EQ(results.size(), 1);
  EXPECT_STREQ(results.GetTestPartResult(0).file_name(), __FILE__);
}

// Without a handler (a binary on gtest_main, a fuzzer, a benchmark) nobody
// would read the log: the first breach stops the program.
TEST(StrictMachineDeathTest, WithoutAHandlerTheFirstBreachStopsTheProgram) {
  EXPECT_DEATH(
      {
        sim::SetUnexpectedBreachHandler(nullptr);
        sim::PlatformDevices devices(UartAtCom1());
        sim::ScopedBinding binding(devices.AsBinding());
        devices.ports.Write(kIer, 8, 0);
      },
      "hardware rule broken: UART: 8-bit write of 0x00 to port 0x3f9");
}

// Who ran is part of the entry: the tool lists a handler's breaches under
// its invocation, not under the driver.
TEST(StrictMachine, EachBreachNamesWhoseDoingItWas) {
  sim::PlatformDevices devices(UartAtCom1());
  sim::RuleBreaches log;
  sim::ScopedBinding binding({.breaches = &log});
  sim::ScopedBinding machine(devices.AsBinding());
  devices.ports.Write(kIer, 8, 0);
  {
    const sim::ScopedBreachCause invocation("invocations[0]");
    devices.ports.Read(kIer, 8);
  }
  devices.ports.Write(0x3FD, 8, 0);
  EXPECT_EQ(log.CausedBy("driver").size(), 2u);
  ASSERT_EQ(log.CausedBy("invocations[0]").size(), 1u);
  EXPECT_EQ(log.CausedBy("invocations[0]")[0].access,
            sim::FromBusAccess(sim::PortRead(8, kIer, 0)));
}

// COM1 behind the Super I/O answers only once the LPC bridge and the Super
// I/O decode it: an access before that reaches nothing, a driver fault.
TEST(StrictMachine, Com1BeforeItsDecodingIsOnIsABreach) {
  sim::PlatformDevices devices; // COM1 behind a Super I/O nobody enabled
  sim::ScopedBinding binding(devices.AsBinding());
  EXPECT_EQ(devices.ports.Read(0x3FD, 8), 0xFFu);
  EXPECT_EQ(binding.Breaches().Expect("UART: 8-bit read of 0xff from port 0x3fd: COM1 accessed "
                                      "while the LPC bridge or the Super I/O does not decode it"),
            1u);
  sim::PlatformDevices bare({.superIoPresent = false});
  sim::ScopedBinding bareBinding(bare.AsBinding());
  bare.ports.Read(0x3FD, 8); // nothing to enable: a probe like any other
  EXPECT_TRUE(bareBinding.Breaches().Unexpected().empty());
}

// A binding inside another adds parts to the same machine: its breaches
// belong to the outer binding, which alone reports them.
TEST(StrictMachine, AnInnerBindingRecordsIntoTheOuterLog) {
  sim::PlatformDevices devices(UartAtCom1());
  sim::ScopedBinding outer(devices.AsBinding());
  {
    sim::ScopedBinding inner(devices.AsBinding());
    devices.ports.Write(kIer, 8, 0);
  }
  EXPECT_EQ(outer.Breaches().Expect("interrupt enable"), 1u);
}

// Reading the vendor ID is how software asks whether a function is there;
// anything else done to an absent function is a breach, on either path.
TEST(StrictMachine, ConfigurationAccessesToAbsentFunctions) {
  constexpr uint32_t kEnable = 0x80000000;
  constexpr uint32_t kAbsent = kEnable | (2u << 11);     // 0:2.0
  constexpr uint32_t kLpcBridge = kEnable | (31u << 11); // 0:31.0, always there
  constexpr uint64_t kWindow = sim::PciExpress::kDefaultConfigBase;
  constexpr uint64_t kAbsentInWindow = kWindow | (3u << 15); // 0:3.0
  const struct {
    const char *name;
    bool viaWindow;
    uint32_t address; // CF8 value, or register offset in the window
    unsigned port;    // 0xCFC-0xCFF
    bool write;
    unsigned width;
    const char *breach; // nullptr: none
  } cases[] = {
      {"vendor ID dword", false, kAbsent, 0xCFC, false, 32, nullptr},
      {"vendor ID word", false, kAbsent, 0xCFC, false, 16, nullptr},
      {"device ID word", false, kAbsent, 0xCFE, false, 16,
       "configuration read16 of absent function 00:02.0 at register 0x002"},
      {"secondary bus byte", false, kAbsent | 0x18, 0xCFD, false, 8,
       "configuration read8 of absent function 00:02.0 at register 0x019"},
      {"command write", false, kAbsent | 0x04, 0xCFC, true, 16,
       "configuration write16 of absent function 00:02.0 at register 0x004"},
      {"enable bit clear", false, 2u << 11, 0xCFE, false, 16, nullptr},
      {"present function", false, kLpcBridge | 0x40, 0xCFC, true, 32, nullptr},
      {"window vendor ID", true, 0x000, 0, false, 32, nullptr},
      {"window BAR", true, 0x010, 0, false, 32,
       "configuration read32 of absent function 00:03.0 at register 0x010"},
      {"window extended write", true, 0x100, 0, true, 32,
       "configuration write32 of absent function 00:03.0 at register 0x100"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    sim::PlatformDevices devices;
    sim::PciExpress pci(devices.mmio, devices.ports);
    sim::ScopedBinding binding(devices.AsBinding());
    if (c.viaWindow) {
      const uint64_t address = kAbsentInWindow + c.address;
      c.write ? devices.mmio.Write(address, c.width, 0) : (void)devices.mmio.Read(address, c.width);
    } else {
      devices.ports.Write(0xCF8, 32, c.address);
      c.write ? devices.ports.Write(c.port, c.width, 0) : (void)devices.ports.Read(c.port, c.width);
    }
    const std::vector<sim::RuleBreach> all = binding.Breaches().All();
    if (c.breach == nullptr) {
      EXPECT_TRUE(all.empty()) << sim::ToString(all.front());
    } else {
      ASSERT_EQ(all.size(), 1u);
      EXPECT_EQ(all[0].device, "PCI");
      EXPECT_EQ(all[0].rule, c.breach);
      binding.Breaches().Expect(c.breach);
    }
  }
}

// A trace compared with the expected accesses names the first one that
// differs, or the first one missing or left over.
TEST(AccessSequence, NamesTheFirstAccessThatDiffers) {
  using sim::PortRead, sim::PortWrite;
  const std::vector<sim::Access> expected = {PortRead(8, 0x3FB, 0), PortWrite(8, 0x3FB, 0x80),
                                             PortWrite(8, 0x3F9, 0)};
  EXPECT_TRUE(SameAccesses(expected, expected));
  EXPECT_STREQ(SameAccesses({PortRead(8, 0x3FB, 0), PortWrite(8, 0x3F9, 0)}, expected).message(),
               "access 1: expected out8 0x3fb = 0x80, got out8 0x3f9 = 0x0");
  EXPECT_STREQ(SameAccesses({expected[0]}, expected).message(),
               "access 1: expected out8 0x3fb = 0x80, got none (1 in all)");
  std::vector<sim::Access> longer = expected;
  longer.push_back(PortRead(8, 0x3FD, 0x60));
  EXPECT_STREQ(SameAccesses(longer, expected).message(),
               "access 3: expected no more (3 in all), got in8 0x3fd = 0x60 and 0 more");
}

} // namespace
} // namespace test
