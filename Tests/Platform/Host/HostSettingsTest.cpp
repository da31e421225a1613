// The host takes a setting exactly when an image could be built with it:
// the same rules decide (Tests/Platform/Hardware builds the firmware side
// of each refusal below).
#include <gtest/gtest.h>

#include "Platform/Host/HostSettings.h"

namespace test {
namespace {

// One setting and the value to give it. A case lists several of these when a rule joins two
// settings, and they then go in as a single change.
struct Change {
  const char *name;
  uint64_t value;
};

// The I/O base cases sit on either side of a limit: a UART takes eight ports, so 0xFFF8 ends
// exactly at 0xFFFF, while 0xFFFF would run on past the port space.
TEST(HostSettings, TakeWhatAnImageCanBeBuiltWith) {
  const struct {
    const char *what;
    std::vector<Change> changes;
    const char *refusal; // a part of the reason; nullptr: taken
  } cases[] = {
      {"no extended burst with the 64-byte FIFO off", {{"PcdUartExtendedTxFifoSize", 0}}, nullptr},
      {"no extended burst with it on",
       {{"PcdUartFifoControl", 0x27}, {"PcdUartExtendedTxFifoSize", 0}},
       "PcdUartExtendedTxFifoSize must not be 0"},
      {"window on 256 MiB", {{"PcdPcieConfigBase", 0xB0000000}}, nullptr},
      {"window off 256 MiB", {{"PcdPcieConfigBase", 0xB0100000}}, "256 MiB aligned"},
      {"last I/O base", {{"PcdUartRegisterBase", 0xFFF8}}, nullptr},
      {"I/O base that wraps", {{"PcdUartRegisterBase", 0xFFFF}}, "inside the 64 KiB port space"},
      {"MMIO base in either order",
       {{"PcdUartRegisterBase", 0xFEDC0000}, {"PcdUartUseMmio", 1}},
       nullptr},
      {"no base", {{"PcdUartRegisterBase", 0}}, "means no UART"},
      {"too wide for the type", {{"PcdUartLineControl", 0x100}}, "cannot hold 256"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    host::ResetSettings();
    // The last change in a case names the setting checked at the end, so no case may have an empty
    // list. Its value is read after the reset, and a refusal must bring back exactly this value.
    const std::optional<uint64_t> before = host::GetSetting(c.changes.back().name);
    host::SettingsChange change;
    std::optional<std::string> refusal;
    for (const Change &one : c.changes) {
      // The first refusal ends the case: later settings are skipped, so the reason compared below
      // is that of the first failure.
      if (!refusal)
        refusal = change.Set(one.name, one.value);
    }
    // Rules that join settings can only be judged once all of them are in. The MMIO case gives
    // 0xFEDC0000 before PcdUartUseMmio, and as an I/O base that value would lie outside the port
    // space.
    if (!refusal) {
      if (auto broken = change.Apply())
        refusal = broken->reason;
    }
    if (c.refusal == nullptr) {
      EXPECT_EQ(refusal, std::nullopt);
      EXPECT_EQ(host::GetSetting(c.changes.back().name), c.changes.back().value);
    } else {
      // This must stop the test when nothing was refused, as the next check reads the reason
      // through the optional.
      ASSERT_NE(refusal, std::nullopt);
      EXPECT_NE(refusal->find(c.refusal), std::string::npos) << *refusal;
      EXPECT_EQ(host::GetSetting(c.changes.back().name), before)
          << "a refused change leaves the settings as they were";
    }
  }
}

// A PCI device number has 5 bits and a function number 3, so 0x1F and 7 are the largest taken, and
// 0x20 and 8 the first refused.
TEST(HostSettings, PathDevicesAndFunctionsKeepTheirWidths) {
  const struct {
    UART_PCI_PATH_ENTRY entry;
    bool taken;
  } cases[] = {
      {{0x1F, 7, 0}, true},
      {{0x20, 0, 0}, false},
      {{0x00, 8, 0}, false},
      {{0x03, 9, 0x44}, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "device " << int{c.entry.Device} << " function " << int{c.entry.Function});
    host::ResetSettings();
    // The first entry is valid in every case, so the outcome rests on the second alone. The path
    // is given without an end marker.
    const std::vector<UART_PCI_PATH_ENTRY> path = {{0x10, 0, 0}, c.entry};
    const std::optional<std::string> refusal = host::SetUartPciDevicePath(path);
    EXPECT_EQ(refusal == std::nullopt, c.taken) << refusal.value_or("");
    // A refusal stores nothing, not even the valid first entry: the path stays empty, as the reset
    // left it.
    EXPECT_EQ(host::UartPciDevicePath().size(), c.taken ? 2u : 0u);
  }
}

// A test of the driver's own defences may store what no image is built
// with; it is told which rule that breaks.
TEST(HostSettings, AForcedValueIsStoredAndNamesItsRule) {
  host::ResetSettings();
  // 0x12000 fits the setting's type and breaks only the port space rule, so it can be stored and
  // the broken rule returned.
  const std::optional<std::string> broken = host::ForceSetting("PcdUartRegisterBase", 0x12000);
  ASSERT_NE(broken, std::nullopt);
  EXPECT_NE(broken->find("64 KiB port space"), std::string::npos) << *broken;
  EXPECT_EQ(host::GetSetting("PcdUartRegisterBase"), 0x12000u);
  EXPECT_EQ(host::ForceSetting("PcdUartRegisterBase", 0x2F8), std::nullopt);
  // Forcing passes over the rules but not the width: 0x100 needs nine bits, so there is no value
  // to store and the call throws.
  EXPECT_THROW(host::ForceSetting("PcdUartLineControl", 0x100), std::invalid_argument);
}

} // namespace
} // namespace test
