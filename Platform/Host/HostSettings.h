// The host's settable copy of the build-time settings. Firmware images fix
// them at compile time; on the host every test and scenario starts from the
// as-built values and may change any of them. A change is checked against
// the same rules the firmware build checks with static_assert
// (Include/Pcd/PcdRules.h), so the host takes exactly what an image could
// be built with.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <PcdStorage.h>

namespace host {

void ResetSettings();

// Names of the scalar settings, in declaration order.
std::vector<std::string_view> ScalarSettingNames();
std::optional<uint64_t> GetSetting(std::string_view name);

struct SettingRefusal {
  std::string setting; // the setting the broken rule names
  std::string reason;
};

// Changes made together, as a variant makes them: the rules are checked on
// the result, so the order of the changes does not matter.
class SettingsChange {
public:
  SettingsChange(); // starts from the present settings

  // Refuse an unknown name, a value the setting's type cannot hold, or a
  // path that does not fit its entries; the change is then unchanged.
  std::optional<std::string> Set(std::string_view name, uint64_t value);
  // The entries without the terminator, which is added here.
  std::optional<std::string> SetUartPciDevicePath(std::span<const UART_PCI_PATH_ENTRY> entries);

  // Makes the changed settings the present ones when every rule holds.
  std::optional<SettingRefusal> Apply() const;
  // Makes them the present ones whatever the rules say, and returns the
  // rule they break: for the tests of the driver's own defences against
  // settings no image is built with. Later checked changes then fail on
  // that rule, so a test forces last.
  std::optional<SettingRefusal> Force() const;

private:
  PCD_SETTINGS settings_;
};

// One change on its own; returns the reason when it is refused, and the
// setting is then unchanged.
std::optional<std::string> SetSetting(std::string_view name, uint64_t value);
std::optional<std::string> SetUartPciDevicePath(std::span<const UART_PCI_PATH_ENTRY> entries);

// One forced change (SettingsChange::Force); returns the broken rule's
// reason, so that the test shows no image is built so. Throws
// std::invalid_argument for what Set refuses.
std::optional<std::string> ForceSetting(std::string_view name, uint64_t value);
std::optional<std::string> ForceUartPciDevicePath(std::span<const UART_PCI_PATH_ENTRY> entries);

std::vector<UART_PCI_PATH_ENTRY> UartPciDevicePath(); // without the terminator

} // namespace host
